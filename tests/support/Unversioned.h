#pragma once

#include <QString>

class ProgramFolder;

// Turns the database files of a program folder into those Kelvra made before its files carried a schema
// version: DB/DB2.mdb made afresh from the schema of then (tests/fixtures/DB2-unversioned.sql), the other
// three, whose schema has not changed since, at user_version 0. Rows are the test's to add. False (with a
// warning) when the files could not be made so.
bool MakeUnversioned(const ProgramFolder& folder);

// Turns the database files of a program folder into those Kelvra made at schema version 1: the files of
// MakeUnversioned with the examinee code's index unique, each file at user_version 1.
bool MakeVersionOne(const ProgramFolder& folder);
// The files as the Kelvra of a schema version made them: 0 as MakeUnversioned; 1 with the examinee code
// unique; 2 with the tables of the second typing; 3 with the audit trail in both files that have one.
bool MakeAtVersion(const ProgramFolder& folder, int version);
