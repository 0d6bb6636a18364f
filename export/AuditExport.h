#pragma once

#include "TableWriter.h"

#include <QStringList>

// The export of the audit trails: every row of each file's AuditLog, the file's name first, in any of the
// export formats. Knows no widget.
namespace Export {

// The columns in their order: File, ID, At, Workstation, User, Action, Code, Field, Old, New, Hash.
[[nodiscard]] QVector<Column> AuditColumns();

// Writes the rows of the store's audit trails (AuditChain::TrailsOf: the files, names as the windows write
// them, resolved in the current directory, a missing file having none, each opened as the exports open
// their files first; or the server's one trail) to target, trail after trail, each in ID order; the rows
// written, or the failure.
[[nodiscard]] ResultOf<qint64> ExportAudit(Format format, const QString& target, const QStringList& fileNames);

} // namespace Export
