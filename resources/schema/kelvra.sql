-- Question bank edited by the item editor; the item rows come with the item bank.
CREATE TABLE "QUS" ("code" TEXT, "QU" TEXT);
-- Every index Kelvra makes in this file; any other is none of its own.
CREATE INDEX "QUS_code" ON "QUS" ("code");
