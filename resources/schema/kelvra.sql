-- Question bank edited by the item editor; the item rows come with the item bank.
CREATE TABLE "QUS" ("code" TEXT, "QU" TEXT);
-- The audit trail: a row for each thing changed, written with the change; Hash chains each row to the one
-- before it (storage/AuditTrail).
CREATE TABLE "AuditLog" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "At" TEXT, "Workstation" TEXT, "User" TEXT, "Action" TEXT, "Code" TEXT, "Field" TEXT, "Old" TEXT, "New" TEXT, "Hash" TEXT);
-- Every index Kelvra makes in this file; any other is none of its own.
CREATE INDEX "QUS_code" ON "QUS" ("code");
CREATE INDEX "AuditLog_Code" ON "AuditLog" ("Code");
