#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh program folder for one test: made the current directory, with the database files created and,
// on request, the skin files copied in. The previous current directory comes back when it goes.
//
// Run with KELVRA_TEST_STORE=server (as the "_server" variants of the suites are), the clinic's tables are
// made instead in a new database of a PostgreSQL server of the test's own (started at the first folder,
// stopped when the test program ends), which the program then works on; exec() and column() run there,
// with rowid read as the server's ID.
class ProgramFolder
{
public:
    enum Skins
    {
        NoSkins,
        WithSkins
    };
    explicit ProgramFolder(Skins skins = NoSkins, bool createDatabases = true);
    ~ProgramFolder();

    // Whether the suite runs against a server; a case about the files themselves skips then.
    static bool onServer();

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }
    // Runs one statement on a database file through a connection of its own, as another program would.
    static bool exec(const QString& file, const QString& sql);
    // The first column of every row a query gives, as text ("<null>" for null).
    static QStringList column(const QString& file, const QString& sql);
    // Every cell of every row a query gives, as text ("<null>" for null).
    static QList<QStringList> rows(const QString& file, const QString& sql);

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
