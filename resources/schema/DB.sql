-- Clinic settings: exactly one row, read and edited through its first row.
CREATE TABLE "Theme" ("TH" TEXT, "Name" TEXT, "Adress" TEXT);
INSERT INTO "Theme" ("TH", "Name", "Adress") VALUES ('1', '', '');
-- Kelvra makes no index in this file.
