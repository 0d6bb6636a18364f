// The comparison of two administrations as a clinician reaches it: an examinee archived and a new sheet
// typed, "مقايسه ..." in the scoring window, the window's figures, the chart, the printed report read back
// by pdftotext, the clinician's values entered in the settings, and the clinic's figures kept until
// answers change.
#include "Child.h"
#include "ClinicNorms.h"
#include "Controls.h"
#include "Database.h"
#include "ServerSchema.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "FrmCompare.h"
#include "FrmCompareChart.h"
#include "FrmNorms.h"
#include "FrmkLID.h"
#include "Frmpas2.h"
#include "PdfText.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "ReportData.h"
#include "ReportPreview.h"
#include "SettingsMenuPanel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {
const QString Db2 = QStringLiteral("DB/DB2.mdb");
const QSizeF CompareBand(11445, 14430);
const QString WorkingLine =
    QStringLiteral("انحراف معيار و پايايي هر مقياس از داده هاي کلينيک در حال محاسبه است؛ ستون RCI پس از آن پر مي شود.");

void sql(const QString& statement)
{
    QVERIFY2(ProgramFolder::exec(Db2, statement), qPrintable(statement));
}

// Every item's answer as answerOf gives it (NULL for an empty text), written as another program would.
void storeAnswers(const QString& code, const std::function<QString(int)>& answerOf)
{
    for (const auto& [table, first, last] : {std::tuple{"Answer", 1, 102}, std::tuple{"B2", 103, 205}}) {
        QStringList sets;
        for (int item = first; item <= last; ++item) {
            const QString v = answerOf(item);
            sets << QStringLiteral("\"%1\"=%2")
                        .arg(item)
                        .arg(v.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + v + '\'');
        }
        sql(QStringLiteral("UPDATE %1 SET %2 WHERE Code='%3'")
                .arg(QLatin1String(table), sets.join(QLatin1Char(',')), code));
    }
}

QString cell(QTableWidget* t, int row, int column)
{
    return t->item(row, column) ? t->item(row, column)->text() : QString();
}

QStringList tableRow(QTableWidget* t, int row)
{
    QStringList out;
    for (int c = 1; c < t->columnCount(); ++c)
        out << cell(t, row, c);
    return out;
}

template <typename T> T* topLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// The helpers of the clinic: answers that move together with each one's standing, every scale complete
// but ed and ab (item 1 and item 10 left empty), so those two have the examinee under test alone.
QString helperAnswer(int examinee, int item)
{
    if (item == 1 || item == 10)
        return QString();
    const int standing = examinee % 4;
    return QString::number(std::min(6, 2 + standing + ((item * 7 + examinee) % 3 == 0)));
}
} // namespace

class TestCompare : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void archivedThenTypedCompared();
    void figuresKeptUntilAnswersChange();
    void figuresWorkedOutApart();
    void windowWaitsForTheFigures();
    void serverNotAnsweringTheFigures();
    void readingStoppedWhileTheServerWaits();
    void enteredValuesStored();
    void enteredValuesRefused_data();
    void enteredValuesRefused();
    void settingsMenuOpensTheValues();

private:
    // Registers the examinee, answers, archives; then the next answers, archived, and so on.
    void registerWithAdministrations(const QString& code,
                                     const QList<std::function<QString(int)>>& administrations);
    // Types every item of a sheet for code in the answer-sheet window and saves it.
    void typeSheet(const QString& code, const std::function<int(int)>& valueOf);
    FrmkLID* selectInScoring(const QString& code);

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ExamineeStore> m_store;
    QList<QPointer<QWidget>> m_windows;
};

void TestCompare::initTestCase()
{
    PrepareApplication();
}

void TestCompare::init()
{
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    m_store = std::make_unique<ExamineeStore>();
    ClinicNorms::forget();
    PrinterSeam::setPrinters(QStringList{QStringLiteral("Office")});
    Dialogs::setRecording(true);
    Dialogs::clearShown();
}

void TestCompare::cleanup()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<FrmkLID*>(w) || qobject_cast<FrmCompare*>(w) || qobject_cast<Frmpas2*>(w) ||
            qobject_cast<ReportPreview*>(w))
            m_windows << w;
    }
    qDeleteAll(m_windows);
    m_windows.clear();
    Dialogs::setRecording(false);
    PrinterSeam::setPrinters(std::nullopt);
    m_store.reset();
    m_folder.reset();
}

void TestCompare::registerWithAdministrations(const QString& code,
                                              const QList<std::function<QString(int)>>& administrations)
{
    Particulars p;
    p.Code = code;
    p.FName = QStringLiteral("مينا");
    p.LName = QStringLiteral("کريمي");
    p.Date = QStringLiteral("1402/08/05");
    p.Group = QStringLiteral("C");
    QVERIFY2(m_store->create(p), qPrintable(code));
    for (const auto& answers : administrations) {
        storeAnswers(code, answers);
        const ResultOf<int> archived = m_store->archiveAdministration(code);
        QVERIFY2(archived, qPrintable(archived.result().message()));
    }
}

void TestCompare::typeSheet(const QString& code, const std::function<int(int)>& valueOf)
{
    auto* sheet = new Frmpas2;
    m_windows << sheet;
    sheet->show();
    child<QLineEdit>(sheet, "Text4")->setText(code);
    child<QPushButton>(sheet, "Command1")->click();
    for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
        QLineEdit* box = child<QLineEdit>(sheet, ArrayName("Txt1", item));
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key(Qt::Key_0 + valueOf(item)));
    }
    Dialogs::clearShown();
    child<QPushButton>(sheet, "Command4")->click();
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().text, QStringLiteral("تغييرات با موفقيت ذخيره گرديد"));
    sheet->close();
}

FrmkLID* TestCompare::selectInScoring(const QString& code)
{
    auto* w = new FrmkLID;
    m_windows << w;
    w->show();
    Dialogs::setNextInput(code);
    child<QPushButton>(w, "Command1")->click();
    return w;
}

// Two administrations archived, a third typed on a sheet; compared with the latest earlier one, then the
// first: each figure as the clinician reads it, the chart's bars and marks, the report's page.
void TestCompare::archivedThenTypedCompared()
{
    for (int e = 1; e <= 30; ++e) {
        const QString code = QStringLiteral("c%1").arg(e);
        sql(QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('%1', 'x')").arg(code));
        for (const char* table : {"Answer", "B2"})
            sql(QStringLiteral("INSERT INTO %1 (Code) VALUES ('%2')").arg(QLatin1String(table), code));
        storeAnswers(code, [e](int item) { return helperAnswer(e, item); });
    }
    registerWithAdministrations(QStringLiteral("7"), {[](int) { return QStringLiteral("3"); },
                                                      [](int) { return QStringLiteral("4"); }});
    // The clinician's values for ed: sd 10, r 0.8, so that a change of 13 would be 2.06.
    QVERIFY(m_store->setClinicValue(ClinicNorms::SdSetting(0), QStringLiteral("10")));
    QVERIFY(m_store->setClinicValue(ClinicNorms::ReliabilitySetting(0), QStringLiteral("0.8")));
    // The new sheet: ed all 5, ab all 1, item 30 of ma typed as 0 (no response), the rest 4.
    typeSheet(QStringLiteral("7"), [](int item) {
        if (item <= 9)
            return 5;
        if (item <= 27)
            return 1;
        return item == 30 ? 0 : 4;
    });

    // An examinee who came once has nothing to compare.
    FrmkLID* scoring = selectInScoring(QStringLiteral("c1"));
    QVERIFY(!child<QPushButton>(scoring, "cmdCompare")->isEnabled());
    Dialogs::setNextInput(QStringLiteral("7"));
    child<QPushButton>(scoring, "Command1")->click();
    QPushButton* compareButton = child<QPushButton>(scoring, "cmdCompare");
    QCOMPARE(compareButton->text(), QStringLiteral("مقايسه ..."));
    QVERIFY(compareButton->isEnabled());
    compareButton->click();
    FrmCompare* w = topLevel<FrmCompare>();
    QVERIFY(w);
    m_windows << w;

    auto* earlier = child<QComboBox>(w, "cboEarlier");
    QCOMPARE(earlier->count(), 2);
    QVERIFY(earlier->currentText().startsWith(QStringLiteral("اجراي 2")));
    QVERIFY(child<QLabel>(w, "lblCurrent")->text().endsWith(QStringLiteral("اجراي 3")));
    auto* table = child<QTableWidget>(w, "grdCompare");
    // The sheet's save moved the trail on: the clinic's figures are worked out afresh in their own thread,
    // the scores shown meanwhile and the index filled in when they arrive.
    QCOMPARE(child<QLabel>(w, "lblSources")->text(), WorkingLine);
    QCOMPARE(tableRow(table, 0), (QStringList{"36", "45", "+9", "", "", ""}));
    QVERIFY(!child<QPushButton>(w, "cmdPrint")->isEnabled());
    QTRY_VERIFY(child<QPushButton>(w, "cmdPrint")->isEnabled());
    const QString clinic31 = QStringLiteral("کلينيک با 31 نفر");
    // earlier, current, change, RCI, result, source
    QCOMPARE(tableRow(table, 0),
             (QStringList{"36", "45", "+9", "1.42", "بدون تغيير پايا", "مقادير واردشده"}));
    QCOMPARE(tableRow(table, 1), (QStringList{"72", "18", "-54", "", "بدون شاخص", "—"}));
    QCOMPARE(tableRow(table, 2), (QStringList{"68", "64", "-4", "", "بدون شاخص", clinic31}));
    for (int k = 3; k < Questionnaire::ScaleCount; ++k) {
        const QString raw = QString::number(4 * Questionnaire::Scales[k].itemCount);
        QCOMPARE(tableRow(table, k), (QStringList{raw, raw, "0", "0.00", "بدون تغيير پايا", clinic31}));
    }
    QCOMPARE(cell(table, 0, 0), QStringLiteral("ed /محروميت هيجاني"));
    const QString notes = child<QPlainTextEdit>(w, "txtNotes")->toPlainText();
    QCOMPARE(notes.split(QLatin1Char('\n')),
             (QStringList{"طرحواره ab: تنها 1 آزمودني با اجراي کامل در کلينيک (کمتر از 30) و انحراف معيار و "
                          "پايايي در تنظيمات وارد نشده است",
                          "طرحواره ma: بي پاسخ در اجراي کنوني سوال 30"}));
    QCOMPARE(child<QLabel>(w, "lblSources")->text(),
             QStringLiteral("منبع انحراف معيار و پايايي: 14 مقياس از داده هاي کلينيک (31 آزمودني، هر کدام با "
                            "نخستين اجراي کامل)؛ 1 مقياس از مقادير واردشده در تنظيمات؛ 1 مقياس بدون انحراف "
                            "معيار و پايايي"));

    // The first administration instead: ed 27 to 45, 18 / 6.3246 = 2.85, reliable.
    earlier->setCurrentIndex(1);
    QVERIFY(earlier->currentText().startsWith(QStringLiteral("اجراي 1")));
    QCOMPARE(tableRow(table, 0), (QStringList{"27", "45", "+18", "2.85", "افزايش پايا", "مقادير واردشده"}));
    QCOMPARE(tableRow(table, 1), (QStringList{"54", "18", "-36", "", "بدون شاخص", "—"}));

    // The chart: both profiles and the mark of ed.
    child<QPushButton>(w, "cmdChart")->click();
    FrmCompareChart* chart = w->chart();
    QVERIFY(chart && chart->isVisible());
    QCOMPARE(chart->sheet().earlierRaw[0], 27);
    QCOMPARE(chart->sheet().currentRaw[0], 45);
    QCOMPARE(chart->sheet().rows[0].chartMark, Scoring::ChangeMark::ReliableIncrease);
    // Each scale marked as the table says.
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        const QString result = cell(table, k, 5);
        const Scoring::ChangeMark mark = chart->sheet().rows[k].chartMark;
        QCOMPARE(mark == Scoring::ChangeMark::ReliableIncrease, result == QStringLiteral("افزايش پايا"));
        QCOMPARE(mark == Scoring::ChangeMark::ReliableDecrease,
                 result == QStringLiteral("کاهش پايا (بهبود)"));
    }
    // Choosing again redraws an open chart.
    earlier->setCurrentIndex(0);
    QCOMPARE(chart->sheet().earlierRaw[0], 36);
    QCOMPARE(chart->sheet().rows[0].chartMark, Scoring::ChangeMark::NotReliable);
    earlier->setCurrentIndex(1);

    // The report, saved as a PDF: every figure where the table has it, read back by pdftotext.
    QVERIFY2(PdfText::available(), "pdftotext (poppler-utils) is needed to read the report back");
    child<QPushButton>(w, "cmdPrint")->click();
    ReportPreview* preview = nullptr;
    QTRY_VERIFY((preview = topLevel<ReportPreview>()) != nullptr);
    QCOMPARE(preview->objectName(), QStringLiteral("DRCompare"));
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("compare.pdf"));
    QVERIFY(preview->report().writePdf(pdf));
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        for (int c = 1; c < CompareColumnCount; ++c) {
            // The extractor spaces a number among words as it finds room; the words and figures are the
            // point.
            const QString printed = PdfText::region(pdf, PdfText::onA4(CompareCell(k, c), CompareBand));
            QVERIFY2(QString(printed).remove(QLatin1Char(' ')) ==
                         PdfText::comparable(cell(table, k, c)).remove(QLatin1Char(' ')),
                     qPrintable(QStringLiteral("row %1 column %2: printed '%3', shown '%4'")
                                    .arg(k)
                                    .arg(c)
                                    .arg(printed, cell(table, k, c))));
        }
    }
    const QString page = PdfText::layout(pdf);
    // The notes under the table, wrapped as the page has room: every word of them is there.
    for (const QString& word : PdfText::comparable(notes).split(
             QRegularExpression(QStringLiteral("[\\s:()]+")), Qt::SkipEmptyParts))
        QVERIFY2(page.contains(word), qPrintable(word));
}

// The clinic's figures are worked out once and kept; an answer saved anywhere, or an administration
// archived, brings them up to date.
void TestCompare::figuresKeptUntilAnswersChange()
{
    for (int e = 1; e <= 30; ++e) {
        const QString code = QStringLiteral("c%1").arg(e);
        registerWithAdministrations(code, {});
        storeAnswers(code, [e](int item) { return helperAnswer(e, item); });
    }
    bool computed = false;
    ResultOf<Scoring::ClinicStatistics> first = ClinicNorms::current(&computed);
    QVERIFY(first && computed);
    QCOMPARE(first.value()[2].examinees, 30);
    QVERIFY(ClinicNorms::current(&computed) && !computed);

    // A sheet saved through the store: one more examinee complete on ma.
    registerWithAdministrations(QStringLiteral("n"), {});
    AnswerChanges changes;
    for (int item = 28; item <= 44; ++item)
        changes.insert(item, StoredAnswer::rated(5));
    QVERIFY(m_store->saveAnswers(QStringLiteral("n"), changes));
    const ResultOf<Scoring::ClinicStatistics> second = ClinicNorms::current(&computed);
    QVERIFY(second && computed);
    QCOMPARE(second.value()[2].examinees, 31);

    // Archived, the same answers are his earliest: still counted once.
    QVERIFY(m_store->archiveAdministration(QStringLiteral("n")));
    QVERIFY(m_store->saveAnswers(QStringLiteral("n"), changes));
    const ResultOf<Scoring::ClinicStatistics> third = ClinicNorms::current(&computed);
    QVERIFY(third && computed);
    QCOMPARE(third.value()[2].examinees, 31);
    QCOMPARE(*third.value()[2].sd, *second.value()[2].sd);
}

// Read on a connection of their own, the figures are the store's to the last bit: archived administrations
// earliest first, a second answer row of a code passed over, a code no examinee has any longer, "0" and
// other text no response.
void TestCompare::figuresWorkedOutApart()
{
    for (int e = 1; e <= 34; ++e) {
        const QString code = QStringLiteral("c%1").arg(e);
        registerWithAdministrations(code, {});
        storeAnswers(code, [e](int item) { return item % 29 == e ? QStringLiteral("0") : helperAnswer(e, item); });
    }
    registerWithAdministrations(QStringLiteral("r"), {[](int item) { return QString::number(1 + item % 6); },
                                                      [](int item) { return item == 3 ? QStringLiteral("x") : QStringLiteral("5"); }});
    storeAnswers(QStringLiteral("r"), [](int item) { return QString::number(1 + item % 3); });
    registerWithAdministrations(QStringLiteral("gone"), {[](int item) { return QString::number(1 + item % 5); }});
    QVERIFY(m_store->remove(QStringLiteral("gone")));
    sql(QStringLiteral("INSERT INTO Answer (Code, \"1\", \"2\") VALUES ('c3', '6', '6')"));

    const ResultOf<Scoring::ClinicStatistics> store = ClinicNorms::compute(*m_store);
    QVERIFY2(store, qPrintable(store.result().message()));
    const ResultOf<Scoring::ClinicStatistics> apart = ClinicNorms::computeApart(ClinicNorms::sourceNow());
    QVERIFY2(apart, qPrintable(apart.result().message()));
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        QCOMPARE(apart.value()[k].examinees, store.value()[k].examinees);
        QCOMPARE(apart.value()[k].sd, store.value()[k].sd);
        QCOMPARE(apart.value()[k].alpha, store.value()[k].alpha);
    }
    QVERIFY(store.value()[3].examinees > 20 && store.value()[3].sd && store.value()[3].alpha);
}

// A window closed before the figures arrive gets nothing and takes nothing down; they are kept for the
// next, which fills in at once, and choosing another administration meanwhile shows its scores.
void TestCompare::windowWaitsForTheFigures()
{
    for (int e = 1; e <= 30; ++e) {
        const QString code = QStringLiteral("c%1").arg(e);
        registerWithAdministrations(code, {});
        storeAnswers(code, [e](int item) { return helperAnswer(e, item); });
    }
    registerWithAdministrations(QStringLiteral("7"), {[](int) { return QStringLiteral("3"); },
                                                      [](int) { return QStringLiteral("4"); }});
    storeAnswers(QStringLiteral("7"), [](int) { return QStringLiteral("5"); });

    auto* closed = new FrmCompare(QStringLiteral("7"), QString());
    QVERIFY(closed->ready());
    closed->show();
    QCOMPARE(child<QLabel>(closed, "lblSources")->text(), WorkingLine);
    QVERIFY(ClinicNorms::working());
    closed->close();
    QTRY_VERIFY(!ClinicNorms::working());

    auto* w = new FrmCompare(QStringLiteral("7"), QString());
    m_windows << w;
    w->show();
    auto* table = child<QTableWidget>(w, "grdCompare");
    QCOMPARE(tableRow(table, 3), (QStringList{"40", "50", "+10", "4.52", "افزايش پايا", "کلينيک با 31 نفر"}));
    QVERIFY(child<QPushButton>(w, "cmdPrint")->isEnabled());
    delete w;

    // Written since: worked out again, the scores of the administration chosen shown while it runs.
    AnswerChanges sixes;
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        sixes.insert(item, StoredAnswer::rated(6));
    QVERIFY(m_store->saveAnswers(QStringLiteral("7"), sixes));
    w = new FrmCompare(QStringLiteral("7"), QString());
    m_windows << w;
    w->show();
    table = child<QTableWidget>(w, "grdCompare");
    child<QComboBox>(w, "cboEarlier")->setCurrentIndex(1);
    QCOMPARE(tableRow(table, 3), (QStringList{"30", "60", "+30", "", "", ""}));
    QCOMPARE(child<QLabel>(w, "lblSources")->text(), WorkingLine);
    // His earliest complete administration stays the clinic's: the same figures, three times the change.
    QTRY_COMPARE(cell(table, 3, 4), QStringLiteral("13.57"));
    QCOMPARE(cell(table, 3, 5), QStringLiteral("افزايش پايا"));
    QVERIFY(child<QPushButton>(w, "cmdChart")->isEnabled());

    // Nor does the window of the clinician's values wait for them.
    QVERIFY(m_store->saveAnswers(QStringLiteral("7"), {{1, StoredAnswer::rated(2)}}));
    FrmNorms norms;
    QLabel* clinic = child<QLabel>(&norms, ArrayName("lblClinic", 3));
    QCOMPARE(clinic->text(), QStringLiteral("..."));
    QTRY_VERIFY(clinic->text().startsWith(QStringLiteral("31 نفر")));
}

// A server that holds the reading past the answer wait: the thread's own connection is shut as the
// windows' are and the reading fails as the server not answering, instead of waiting for ever.
void TestCompare::serverNotAnsweringTheFigures()
{
    if (!ProgramFolder::onServer())
        QSKIP("a file's reader waits for its lock as every reader of the file does");
    registerWithAdministrations(QStringLiteral("7"), {[](int) { return QStringLiteral("3"); }});
    const QString holderName = QStringLiteral("holder");
    QVERIFY(OpenServerConnection(CurrentStore().server, holderName));
    {
        QSqlQuery hold(QSqlDatabase::database(holderName, false));
        QVERIFY(hold.exec("BEGIN"));
        QVERIFY(hold.exec("LOCK TABLE \"AdministrationAnswer\" IN ACCESS EXCLUSIVE MODE"));
        const int bound = Database::answerWait();
        Database::setAnswerWait(1000);
        const ResultOf<Scoring::ClinicStatistics> apart = ClinicNorms::computeApart(ClinicNorms::sourceNow());
        QVERIFY(!apart);
        QCOMPARE(apart.result().kind(), FailureKind::ConnectionLost);
        QVERIFY2(apart.result().message().contains(QStringLiteral("پاسخي نداد")), qPrintable(apart.result().message()));
        Database::setAnswerWait(bound);
        QVERIFY(hold.exec("ROLLBACK"));
    }
    QSqlDatabase::database(holderName, false).close();
    QSqlDatabase::removeDatabase(holderName);
    // Answered again, the next window has them.
    auto* again = new FrmCompare(QStringLiteral("7"), QString());
    m_windows << again;
    again->show();
    QTRY_VERIFY(child<QPushButton>(again, "cmdPrint")->isEnabled());
}

// A window closed, or the program ending, stops a reading at once even while the server keeps it waiting
// on a lock well inside the answer wait: nothing waits on the server for it.
void TestCompare::readingStoppedWhileTheServerWaits()
{
    if (!ProgramFolder::onServer())
        QSKIP("a file's statement is interrupted by SQLite itself");
    registerWithAdministrations(QStringLiteral("7"), {[](int) { return QStringLiteral("3"); }});
    const QString holderName = QStringLiteral("holder");
    QVERIFY(OpenServerConnection(CurrentStore().server, holderName));
    {
        QSqlQuery hold(QSqlDatabase::database(holderName, false));
        QVERIFY(hold.exec("BEGIN"));
        QVERIFY(hold.exec("LOCK TABLE \"AdministrationAnswer\" IN ACCESS EXCLUSIVE MODE"));
        const ClinicNorms::Source source = ClinicNorms::sourceNow();
        ClinicNorms::StopReading stop;
        std::atomic<bool> ended{false};
        ResultOf<Scoring::ClinicStatistics> apart = Result::success();
        std::unique_ptr<QThread> reading(QThread::create([&] {
            apart = ClinicNorms::computeApart(source, &stop);
            ended = true;
        }));
        reading->start();
        // The reading waits on the holder's lock.
        QSqlQuery waiting(QSqlDatabase::database(holderName, false));
        QTRY_VERIFY(waiting.exec("SELECT count(*) FROM pg_locks WHERE NOT granted") &&
                    waiting.next() && waiting.value(0).toInt() > 0);
        stop.request();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 3000);
        reading->wait();
        QVERIFY(!apart);
        QVERIFY(hold.exec("ROLLBACK"));
    }
    QSqlDatabase::database(holderName, false).close();
    QSqlDatabase::removeDatabase(holderName);
}

void TestCompare::enteredValuesStored()
{
    FrmNorms w;
    QVERIFY(w.ready());
    child<QLineEdit>(&w, "txtSd_0")->setText(QStringLiteral("10"));
    // The Persian decimal separator and digits, as a Persian keyboard types them.
    child<QLineEdit>(&w, "txtR_0")->setText(QStringLiteral("۰٫۸"));
    child<QLineEdit>(&w, "txtSd_15")->setText(QStringLiteral(" 12.5 "));
    QVERIFY(w.save());
    QCOMPARE(*m_store->clinicValue(QStringLiteral("rci/ed/sd")).value(), QStringLiteral("10"));
    QCOMPARE(*m_store->clinicValue(QStringLiteral("rci/ed/r")).value(), QStringLiteral("0.8"));
    QCOMPARE(*m_store->clinicValue(QStringLiteral("rci/is/sd")).value(), QStringLiteral("12.5"));
    QVERIFY(!m_store->clinicValue(QStringLiteral("rci/is/r")).value());
    // Each change is in the trail.
    QCOMPARE(
        ProgramFolder::column(Db2, "SELECT Field||'='||New FROM AuditLog WHERE Action='setting' ORDER BY ID"),
        (QStringList{"rci/ed/r=0.8", "rci/ed/sd=10", "rci/is/sd=12.5"}));

    // Read back when the window opens again; a value emptied is cleared, the others stay as they are.
    FrmNorms again;
    QCOMPARE(child<QLineEdit>(&again, "txtR_0")->text(), QStringLiteral("0.8"));
    child<QLineEdit>(&again, "txtSd_15")->clear();
    QVERIFY(again.save());
    QCOMPARE(*m_store->clinicValue(QStringLiteral("rci/is/sd")).value(), QString());
    QCOMPARE(ProgramFolder::column(Db2, "SELECT count(*) FROM AuditLog WHERE Action='setting'"),
             QStringList{"4"});
    const ResultOf<Scoring::EnteredNorms> entered = ClinicNorms::entered(*m_store);
    QVERIFY(entered);
    QCOMPARE(*entered.value()[0].sd, 10.0);
    QCOMPARE(*entered.value()[0].reliability, 0.8);
    QVERIFY(!entered.value()[15].sd);
}

void TestCompare::enteredValuesRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString sd = QStringLiteral("انحراف معيار طرحواره ab بايد عددي بزرگتر از صفر باشد.");
    const QString r = QStringLiteral("پايايي طرحواره ab بايد عددي بيشتر از 0 و کمتر از 1 باشد.");
    QTest::newRow("SD 0") << "txtSd_1"
                          << "0" << sd;
    QTest::newRow("SD negative") << "txtSd_1"
                                 << "-3" << sd;
    QTest::newRow("SD no number") << "txtSd_1"
                                  << "ده" << sd;
    QTest::newRow("r 1") << "txtR_1"
                         << "1" << r;
    QTest::newRow("r 0") << "txtR_1"
                         << "0" << r;
    QTest::newRow("r above 1") << "txtR_1"
                               << "1.5" << r;
    QTest::newRow("r two points") << "txtR_1"
                                  << "0.8.1" << r;
}

// A value refused stores none of the others typed with it.
void TestCompare::enteredValuesRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    FrmNorms w;
    child<QLineEdit>(&w, "txtSd_0")->setText(QStringLiteral("10"));
    child<QLineEdit>(&w, box)->setText(typed);
    QVERIFY(!w.save());
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().text, message);
    QVERIFY(!m_store->clinicValue(QStringLiteral("rci/ed/sd")).value());
    QCOMPARE(ProgramFolder::column(Db2, "SELECT count(*) FROM AuditLog WHERE Action='setting'"),
             QStringList{"0"});
}

// The settings menu's button opens the window as a clinician meets it; its save closes it.
void TestCompare::settingsMenuOpensTheValues()
{
    auto* menu = new QWidget;
    m_windows << menu;
    auto* panel = new SettingsMenuPanel(menu);
    panel->openPanel();
    menu->show();
    QPushButton* button = child<QPushButton>(panel, "cmdNorms");
    QCOMPARE(button->text(), QStringLiteral("انحراف معيار و پايايي"));
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<FrmNorms*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        child<QLineEdit>(dialog, "txtSd_4")->setText(QStringLiteral("8"));
        child<QLineEdit>(dialog, "txtR_4")->setText(QStringLiteral("0.75"));
        child<QPushButton>(dialog, "cmdSaveNorms")->click();
    });
    button->click();
    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(*m_store->clinicValue(QStringLiteral("rci/ds/r")).value(), QStringLiteral("0.75"));
}

QTEST_MAIN(TestCompare)
#include "test_compare.moc"
