// The updater and the boxes as users get them: this test is linked with the libraries built without the
// test seams, exactly as the programs of a clinic's build are, and shows that setting KELVRA_SITE,
// KELVRA_UPDATE_KEY and KELVRA_AUTOANSWER changes nothing there.
#include "Dialogs.h"
#include "FileDownloader.h"
#include "HttpTestServer.h"
#include "Installer.h"
#include "MachineSettings.h"
#include "OpenSsl.h"
#include "Progress.h"
#include "ScopedVariable.h"
#include "Site.h"
#include "TestHook.h"
#include "TestSeams.h"
#include "UpdaterDialogs.h"
#include "Version.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QString Path = "/Soft/Kelvra/setup-Kelvra.exe";
const QString VersionPath = "/Soft/Kelvra/LastVersion.txt";
} // namespace

class TestWithoutSeams : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void updateComesFromTheConfiguredSiteUnderTheBuiltInKey();
    void boxesWaitForAPerson();

private:
    QTemporaryDir m_keys;
    OpenSsl::KeyPair m_other;
};

void TestWithoutSeams::initTestCase()
{
    QVERIFY(!TestSeams::built());
    m_other = OpenSsl::makeKeyPair(m_keys.path(), "other");
    QVERIFY2(!m_other.publicPem.isEmpty(), "the openssl command is needed");
}

void TestWithoutSeams::cleanup()
{
    QFile::remove(MachineSettings::file());
}

// The site the three variables name gets no request; the clinic's mirror is asked, and its installer,
// signed by the key KELVRA_UPDATE_KEY names, is deleted unrun: only the built-in key counts.
void TestWithoutSeams::updateComesFromTheConfiguredSiteUnderTheBuiltInKey()
{
    HttpTestServer named;
    HttpTestServer mirror;
    const QByteArray installer = "#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran\"\n";
    const QByteArray version = QByteArray::number(VersionMajor() + 1) + ".0";
    for (HttpTestServer* site : {&named, &mirror}) {
        site->answer(Path, HttpTestServer::ok(installer));
        site->answer(Path + ".sig",
                     HttpTestServer::ok(OpenSsl::signRelease(m_other.privatePem, m_keys.path(), installer, version)));
        site->answer(VersionPath, HttpTestServer::ok(version));
    }
    {
        QFile ini(MachineSettings::file());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[update]\nsite=" + mirror.url(QString()).toLatin1() + "\n");
    }
    const ScopedVariable site("KELVRA_SITE", named.url(QString()).toLatin1());
    const ScopedVariable key("KELVRA_UPDATE_KEY", m_other.publicPem.toLocal8Bit());

    QTemporaryDir folder;
    QStringList started;
    Installer::setStarter([&started](const QString& path) {
        started << path;
        return Installer::startProgram(path);
    });
    Installer::setLeaveHandler([] {});
    UpdaterDialogs::setRecording(true);
    Progress window(folder.path());
    window.show();
    QCOMPARE(window.address(), mirror.url(Path));
    window.findChild<QPushButton*>("cmdUpdate")->click();
    UpdaterDialogs::setRecording(false);

    QCOMPARE(named.requests(), QList<QByteArray>());
    QCOMPARE(mirror.requests().size(), 3);
    const QList<UpdaterDialogs::Shown> shown = UpdaterDialogs::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().text, QString("The downloaded file does not carry a valid signature of the vendor."
                                         "\r\rThe downloaded file was deleted."));
    QCOMPARE(started, QStringList());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// With KELVRA_AUTOANSWER set, a box still waits on screen for someone to press a button, and no window
// announces itself.
void TestWithoutSeams::boxesWaitForAPerson()
{
    const ScopedVariable answer("KELVRA_AUTOANSWER", "1");
    QVERIFY(!TestHook::enabled());
    QMessageBox* seen = nullptr;
    QTimer::singleShot(0, this, [&seen] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        seen->button(QMessageBox::No)->click();
    });
    const QMessageBox::StandardButton pressed =
        Dialogs::message(nullptr, QStringLiteral("پاک شود؟"), AppTitle, QMessageBox::Question,
                         QMessageBox::Yes | QMessageBox::No);
    QVERIFY(seen);
    QCOMPARE(pressed, QMessageBox::No);
}

QTEST_MAIN(TestWithoutSeams)
#include "test_withoutseams.moc"
