-- Question bank edited by the item editor; the item rows come with the item bank.
CREATE TABLE "QUS" ("code" TEXT, "QU" TEXT);
CREATE INDEX "QUS_code" ON "QUS" ("code");
