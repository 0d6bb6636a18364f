-- Examinees and their answer records. ID is assigned by the store and gives the order of insertion.
-- Answer values are one-character texts: NULL or empty while unanswered, "0" to "6" otherwise.
CREATE TABLE "IDE" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Code" TEXT, "FName" TEXT, "LName" TEXT, "Jens" TEXT, "Sen" TEXT, "Taahol" TEXT, "Tahsil" TEXT, "Date" TEXT, "Time" TEXT, "Group" TEXT);
CREATE TABLE "Answer" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Code" TEXT, "Group" TEXT, "1" TEXT, "2" TEXT, "3" TEXT, "4" TEXT, "5" TEXT, "6" TEXT, "7" TEXT, "8" TEXT, "9" TEXT, "10" TEXT, "11" TEXT, "12" TEXT, "13" TEXT, "14" TEXT, "15" TEXT, "16" TEXT, "17" TEXT, "18" TEXT, "19" TEXT, "20" TEXT, "21" TEXT, "22" TEXT, "23" TEXT, "24" TEXT, "25" TEXT, "26" TEXT, "27" TEXT, "28" TEXT, "29" TEXT, "30" TEXT, "31" TEXT, "32" TEXT, "33" TEXT, "34" TEXT, "35" TEXT, "36" TEXT, "37" TEXT, "38" TEXT, "39" TEXT, "40" TEXT, "41" TEXT, "42" TEXT, "43" TEXT, "44" TEXT, "45" TEXT, "46" TEXT, "47" TEXT, "48" TEXT, "49" TEXT, "50" TEXT, "51" TEXT, "52" TEXT, "53" TEXT, "54" TEXT, "55" TEXT, "56" TEXT, "57" TEXT, "58" TEXT, "59" TEXT, "60" TEXT, "61" TEXT, "62" TEXT, "63" TEXT, "64" TEXT, "65" TEXT, "66" TEXT, "67" TEXT, "68" TEXT, "69" TEXT, "70" TEXT, "71" TEXT, "72" TEXT, "73" TEXT, "74" TEXT, "75" TEXT, "76" TEXT, "77" TEXT, "78" TEXT, "79" TEXT, "80" TEXT, "81" TEXT, "82" TEXT, "83" TEXT, "84" TEXT, "85" TEXT, "86" TEXT, "87" TEXT, "88" TEXT, "89" TEXT, "90" TEXT, "91" TEXT, "92" TEXT, "93" TEXT, "94" TEXT, "95" TEXT, "96" TEXT, "97" TEXT, "98" TEXT, "99" TEXT, "100" TEXT, "101" TEXT, "102" TEXT);
CREATE TABLE "B2" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Code" TEXT, "Group" TEXT, "103" TEXT, "104" TEXT, "105" TEXT, "106" TEXT, "107" TEXT, "108" TEXT, "109" TEXT, "110" TEXT, "111" TEXT, "112" TEXT, "113" TEXT, "114" TEXT, "115" TEXT, "116" TEXT, "117" TEXT, "118" TEXT, "119" TEXT, "120" TEXT, "121" TEXT, "122" TEXT, "123" TEXT, "124" TEXT, "125" TEXT, "126" TEXT, "127" TEXT, "128" TEXT, "129" TEXT, "130" TEXT, "131" TEXT, "132" TEXT, "133" TEXT, "134" TEXT, "135" TEXT, "136" TEXT, "137" TEXT, "138" TEXT, "139" TEXT, "140" TEXT, "141" TEXT, "142" TEXT, "143" TEXT, "144" TEXT, "145" TEXT, "146" TEXT, "147" TEXT, "148" TEXT, "149" TEXT, "150" TEXT, "151" TEXT, "152" TEXT, "153" TEXT, "154" TEXT, "155" TEXT, "156" TEXT, "157" TEXT, "158" TEXT, "159" TEXT, "160" TEXT, "161" TEXT, "162" TEXT, "163" TEXT, "164" TEXT, "165" TEXT, "166" TEXT, "167" TEXT, "168" TEXT, "169" TEXT, "170" TEXT, "171" TEXT, "172" TEXT, "173" TEXT, "174" TEXT, "175" TEXT, "176" TEXT, "177" TEXT, "178" TEXT, "179" TEXT, "180" TEXT, "181" TEXT, "182" TEXT, "183" TEXT, "184" TEXT, "185" TEXT, "186" TEXT, "187" TEXT, "188" TEXT, "189" TEXT, "190" TEXT, "191" TEXT, "192" TEXT, "193" TEXT, "194" TEXT, "195" TEXT, "196" TEXT, "197" TEXT, "198" TEXT, "199" TEXT, "200" TEXT, "201" TEXT, "202" TEXT, "203" TEXT, "204" TEXT, "205" TEXT);
-- The second typing of a paper answer sheet, kept apart from the answers until it is settled against the
-- paper: one row for each item typed, Value the answer as it would be stored (empty: unanswered).
CREATE TABLE "SecondEntry" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Code" TEXT, "Item" TEXT, "Value" TEXT);
-- Examinees whose answer sheet was typed twice and settled: when (UTC, ISO 8601), by which user of the
-- computer, and how many items the two typings disagreed on. Removed as soon as an answer changes.
CREATE TABLE "Verification" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Code" TEXT, "At" TEXT, "User" TEXT, "Mismatches" TEXT);
-- The audit trail: a row for each thing changed, written with the change; Hash chains each row to the one
-- before it (storage/AuditTrail).
CREATE TABLE "AuditLog" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "At" TEXT, "Workstation" TEXT, "User" TEXT, "Action" TEXT, "Code" TEXT, "Field" TEXT, "Old" TEXT, "New" TEXT, "Hash" TEXT);
-- Time an examinee spent on each item, from the item shown to its answer, summed over his visits to it:
-- milliseconds as decimal text. Administration is that of the answers (0: the current one).
CREATE TABLE "ItemTime" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Code" TEXT, "Administration" TEXT, "Item" TEXT, "Milliseconds" TEXT);
-- Earlier administrations of the questionnaire, archived when an examinee takes it again: Number counts
-- them from 1; Date is the Solar Hijri date as registration writes it, At the UTC instant (ISO 8601) where
-- the trail knew it; Mode what made the answers (screen, sheet, tablet, imported); the verified mark as it
-- stood (Verification's At, User and Mismatches).
CREATE TABLE "Administration" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Code" TEXT, "Number" TEXT, "Date" TEXT, "At" TEXT, "Mode" TEXT, "VerifiedAt" TEXT, "VerifiedBy" TEXT, "Mismatches" TEXT);
-- The answers of an archived administration, one row for each of the items, Value as the answer fields
-- hold it (NULL: unanswered).
CREATE TABLE "AdministrationAnswer" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Code" TEXT, "Administration" TEXT, "Item" TEXT, "Value" TEXT);
-- Settings every workstation of the clinic shares, by name; each change is in the audit trail.
CREATE TABLE "ClinicValue" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" TEXT, "Value" TEXT);
-- The indexes below are every index Kelvra makes in this file; any other is none of its own. A code
-- belongs to one examinee: SQLite itself refuses a second row with a taken code.
CREATE UNIQUE INDEX "IDE_Code" ON "IDE" ("Code");
CREATE INDEX "IDE_FName" ON "IDE" ("FName");
CREATE INDEX "IDE_LName" ON "IDE" ("LName");
CREATE INDEX "IDE_Group" ON "IDE" ("Group");
CREATE INDEX "Answer_Code" ON "Answer" ("Code");
CREATE INDEX "B2_Code" ON "B2" ("Code");
CREATE UNIQUE INDEX "SecondEntry_Item" ON "SecondEntry" ("Code", "Item");
CREATE UNIQUE INDEX "Verification_Code" ON "Verification" ("Code");
CREATE INDEX "AuditLog_Code" ON "AuditLog" ("Code");
CREATE UNIQUE INDEX "ItemTime_Item" ON "ItemTime" ("Code", "Administration", "Item");
CREATE UNIQUE INDEX "Administration_Number" ON "Administration" ("Code", "Number");
CREATE UNIQUE INDEX "AdministrationAnswer_Item" ON "AdministrationAnswer" ("Code", "Administration", "Item");
CREATE UNIQUE INDEX "ClinicValue_Name" ON "ClinicValue" ("Name");
