#include "ClinicFiles.h"

#include "Catalogue.h"

#include <QDir>

namespace Migration {

Result MakeNewClinicFiles(const QString& folder)
{
    // The storage layer makes the files in the current directory, as at a start.
    const QString before = QDir::currentPath();
    if (!QDir::setCurrent(folder))
        return Result::failure(FailureKind::NotFound, QStringLiteral("cannot enter %1").arg(folder));
    const Result made = EnsureDatabaseFiles();
    QDir::setCurrent(before);
    if (!made)
        return Result::failure(
            made.kind(), QStringLiteral("new database files cannot be made in %1: %2").arg(folder, made.message()));
    return made;
}

} // namespace Migration
