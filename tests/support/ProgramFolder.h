#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh program folder for one test: made the current directory, with the database files created and,
// on request, the skin files copied in. The previous current directory comes back when it goes.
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

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }
    // Runs one statement on a database file through a connection of its own, as another program would.
    static bool exec(const QString& file, const QString& sql);
    // The first column of every row a query gives, as text ("<null>" for null).
    static QStringList column(const QString& file, const QString& sql);

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
