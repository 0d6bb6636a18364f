#pragma once

#include "Result.h"
#include "TableView.h"

#include <QByteArray>
#include <QString>

// The logo field of the display-options row: Sample.mdb under a program folder, table test, its first
// row. The view stays open from open() until the store goes, as the tool keeps its database open.
class LogoStore
{
public:
    explicit LogoStore(const QString& programDir);
    LogoStore(const LogoStore&) = delete;
    LogoStore& operator=(const LogoStore&) = delete;

    // The file as the tool names it: the program folder followed by Sample.mdb (found without regard to
    // case, so Kelvra's sample.mdb is the same file).
    QString fileName() const { return m_fileName; }

    // Opens the file; never creates it. A missing file is a failure that names it.
    Result open();
    bool isOpen() const { return m_test.isOpen(); }

    // Puts bytes into the logo field of the first row, adding the row when the table has none; every other
    // field of the row stays as stored. On disk when it returns; on failure the earlier logo stays whole.
    // Waits a few seconds for another program's lock before it gives up.
    Result store(const QByteArray& bytes);

private:
    Result failed(const Result& why) const;

    QString m_fileName;
    TableView m_test;
};
