#pragma once

#include <QString>
#include <QStringList>

// Another program killed in the middle of a commit on a database file: it runs the statements given and
// enough more inside one transaction that its journal and part of its changes are on disk, then kills
// itself. True once it did, leaving a hot journal beside the file; false (with a warning) when it could
// not get that far.
bool CrashDuringCommit(const QString& file, const QStringList& statements = {});
