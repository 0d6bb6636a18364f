#pragma once

// What the benchmarks of windows set up before they time anything: the program's Qt settings, and a
// scratch program folder with fresh databases that is the current directory while it lives.
#include "Catalogue.h"
#include "Dialogs.h"
#include "ProgramSetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace BenchKit {
// Offscreen unless a platform is named; right to left, the font stand-ins, boxes answered at once.
class WindowApp
{
    // Before the application exists, which is when Qt reads the platform.
    struct Offscreen
    {
        Offscreen()
        {
            if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    };

public:
    WindowApp(int& argc, char** argv) : m_app(argc, argv)
    {
        PrepareApplication();
        Dialogs::setRecording(true);
    }

private:
    Offscreen m_offscreen;
    QApplication m_app;
};

// A program folder of its own, made current; with the installation's skins when asked, so a window pays
// for its skin as it does for the user. ok() is false (after saying why on stderr) when it cannot be made.
class ScratchFolder
{
public:
    ScratchFolder(const char* bench, bool withSkins = false) : m_previous(QDir::currentPath())
    {
        if (!m_folder.isValid() || !QDir::setCurrent(m_folder.path())) {
            std::fprintf(stderr, "%s: no temporary folder\n", bench);
            return;
        }
        if (withSkins) {
            const QDir program(QCoreApplication::applicationDirPath() + QStringLiteral("/../program"));
            for (const QString& skin : program.entryList({QStringLiteral("*.skn")}, QDir::Files))
                QFile::copy(program.filePath(skin), QDir(m_folder.path()).filePath(skin));
        }
        const Result ready = EnsureDatabaseFiles();
        if (!ready) {
            std::fprintf(stderr, "%s: %s\n", bench, qPrintable(ready.message()));
            return;
        }
        m_ok = true;
    }
    ~ScratchFolder() { QDir::setCurrent(m_previous); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return m_ok; }
    // DB/DB2.mdb of the folder.
    QString examinees() const { return ResolvePath(DbFiles::Examinees); }

private:
    QString m_previous;
    QTemporaryDir m_folder;
    bool m_ok = false;
};
} // namespace BenchKit
