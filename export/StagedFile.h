#pragma once

#include "Result.h"

#include <QString>
#include <QTemporaryFile>

// A file written beside its target under a hidden temporary name and moved over the target in one rename
// once complete. Until then (and when dropped unfinished) the target keeps what it held.
class StagedFile
{
public:
    explicit StagedFile(const QString& target);

    Result open();
    // The open temporary file, for writers that stream bytes.
    QFile& file() { return m_temp; }
    // The temporary file's path, for libraries that open the file themselves; the file is closed first.
    QString pathForLibrary();
    // Syncs the written bytes and renames the temporary file over the target.
    Result commit();

    const QString& target() const { return m_target; }

private:
    QString m_target;
    QTemporaryFile m_temp;
};
