#pragma once

#include "TableWriter.h"

#include <QStringList>

// The export of the audit trails: every row of each file's AuditLog, the file's name first, in any of the
// export formats. Knows no widget.
namespace Export {

// The columns in their order: File, ID, At, Workstation, User, Action, Code, Field, Old, New, Hash.
[[nodiscard]] QVector<Column> AuditColumns();

// Opens an audited file (name as the windows write it, resolved in the current directory) as the exports
// open their files, so that a crash journal beside it is played back first. Fails, naming the file, on one
// a newer Kelvra wrote and on one whose schema version keeps a trail but which has no AuditLog table.
[[nodiscard]] Result OpenTrail(const QString& fileName);

// Writes the rows of the files (names as the windows write them, resolved in the current directory; a
// missing file has none, each opened by OpenTrail first) to target, file after file, each in ID order; the rows written, or the failure.
[[nodiscard]] ResultOf<qint64> ExportAudit(Format format, const QString& target, const QStringList& fileNames);

} // namespace Export
