#include "Child.h"
#include "Database.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "LockHolder.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The registration while another program holds the examinee file: a read that fails is never taken for
// "no such examinee", and the user is told the file is in use.
namespace {
const QString Db2 = QStringLiteral("DB/DB2.mdb");
const QString InUse = QStringLiteral("در دست برنامه ديگري است");

void fill(Frm1* w, const QString& code)
{
    child<QLineEdit>(w, "Text11")->setText(code);
    child<QLineEdit>(w, "Text6")->setText("Sara");
    child<QLineEdit>(w, "Text4")->setText("Karimi");
    child<QLineEdit>(w, "Text5")->setText("34");
    child<QLineEdit>(w, "Text7")->setText("BA");
    child<QComboBox>(w, "Combo2")->setCurrentIndex(1);
    child<QComboBox>(w, "Combo1")->setCurrentIndex(0);
    child<QComboBox>(w, "Combo3")->setCurrentIndex(0);
}

QStringList shown()
{
    QStringList out;
    for (const auto& s : Dialogs::shown())
        out << s.kind + "[" + s.title + "]" + s.text;
    return out;
}

// The one box shown tells that the examinee file is in use.
bool toldInUse()
{
    const auto boxes = Dialogs::shown();
    return boxes.size() == 1 && boxes.first().kind == "message" && boxes.first().title == "Kelvra205" &&
           boxes.first().text.contains(InUse) && boxes.first().text.contains(Db2);
}
} // namespace

class TestBusyStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void panelOpeningRefusedWhileFileBusy();
    void saveRefusedWhileFileBusy_data();
    void saveRefusedWhileFileBusy();

private:
    std::unique_ptr<ProgramFolder> m_folder;
    QPointer<Frm1> m_w;
};

void TestBusyStore::initTestCase()
{
    PrepareApplication();
    Database::setBusyWait(300);
}

void TestBusyStore::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO IDE (Code) VALUES ('5')"));
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    m_w = new Frm1;
    m_w->show();
    QCoreApplication::processEvents();
}

void TestBusyStore::cleanup()
{
    delete m_w;
    Dialogs::setRecording(false);
    m_folder.reset();
}

// Opening the panel reads the examinees for the code proposal; held up, it neither opens with an empty
// code box nor proposes a code, and says why.
void TestBusyStore::panelOpeningRefusedWhileFileBusy()
{
    auto* reg = child<QPushButton>(m_w, "Command1");
    {
        LockHolder lock;
        QVERIFY(lock.hold(Db2));
        reg->click();
        QVERIFY2(toldInUse(), qPrintable(shown().join('\n')));
        QVERIFY(!child<QFrame>(m_w, "Frame10")->isVisible());
        QVERIFY(reg->isEnabled());
        QCOMPARE(child<QLineEdit>(m_w, "Text11")->text(), QString());
    }
    // Once the other program lets go, the panel opens with the code after the last one.
    QCoreApplication::processEvents();
    Dialogs::clearShown();
    reg->click();
    QCOMPARE(shown(), QStringList{});
    QVERIFY(child<QFrame>(m_w, "Frame10")->isVisible());
    QCOMPARE(child<QLineEdit>(m_w, "Text11")->text(), QStringLiteral("6"));
}

void TestBusyStore::saveRefusedWhileFileBusy_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("code taken") << "5" << QStringList{"notice[پيام]فردديگري با اين کد ثبت شده"};
    QTest::newRow("code free") << "6" << QStringList{};
}

// The duplicate check cannot read: the save is refused with a message and writes nothing, whether the
// code is taken or not; once the file is free the same save is judged as usual.
void TestBusyStore::saveRefusedWhileFileBusy()
{
    QFETCH(QString, code);
    QFETCH(QStringList, after);
    child<QPushButton>(m_w, "Command1")->click();
    fill(m_w, code);
    {
        LockHolder lock;
        QVERIFY(lock.hold(Db2));
        child<QPushButton>(m_w, "Command8")->click();
        QVERIFY2(toldInUse(), qPrintable(shown().join('\n')));
        lock.release();
        QCOMPARE(ProgramFolder::column(Db2, "SELECT Code FROM IDE"), QStringList{"5"});
        QCOMPARE(ProgramFolder::column(Db2, "SELECT count(*) FROM Answer"), QStringList{"0"});
    }
    // Nothing typed is lost.
    QVERIFY(child<QFrame>(m_w, "Frame10")->isVisible());
    QCOMPARE(child<QLineEdit>(m_w, "Text6")->text(), QStringLiteral("Sara"));
    QCOMPARE(child<QLineEdit>(m_w, "Text11")->text(), code);

    QCoreApplication::processEvents();
    Dialogs::clearShown();
    child<QPushButton>(m_w, "Command8")->click();
    QCOMPARE(shown(), after);
    const QStringList codes = ProgramFolder::column(Db2, "SELECT Code FROM IDE ORDER BY ID");
    QCOMPARE(codes, after.isEmpty() ? QStringList({"5", code}) : QStringList{"5"});
}

QTEST_MAIN(TestBusyStore)
#include "test_busystore.moc"
