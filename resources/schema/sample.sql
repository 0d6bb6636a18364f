-- Display options: one row, the logo flag and the logo picture's bytes.
CREATE TABLE "Test" ("ch1" INTEGER NOT NULL DEFAULT 0, "Establishment_Logo" BLOB);
INSERT INTO "Test" ("ch1", "Establishment_Logo") VALUES (0, NULL);
-- Kelvra makes no index in this file.
