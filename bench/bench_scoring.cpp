// bench_scoring [N]: scoring one examinee and drawing each chart, on an examinee file of N examinees
// (1000 unless given). Scoring is timed on its own, with the two answer rows read through their views, and
// as the scoring window does it (its "انتخاب آزمودني" with the code prompt answered through the dialog
// seam); the response-quality indices of one examinee on their own; each chart is timed drawing and
// rendering to an image, and opening (built, shown, drawn, rendered).
//
// Run on the offscreen platform; the verdict is in the report, the exit code 1 only when a step or a check
// failed.

#include "BenchKit.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Frm2.h"
#include "Frm3.h"
#include "Frm4.h"
#include "FrmkLID.h"
#include "ResponseQuality.h"
#include "ScoringEngine.h"
#include "TableView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fills a temporary examinee file, then times scoring in widening steps: the engine alone, the
// quality indices, the rows read through two views, and the scoring window. The three charts
// follow, fed with scores from one fixed answer record. Each operation goes through measure(), and
// report() prints its row and folds the result into g_allMet, which decides the closing line. The
// file must be filled before the views and the window use it, and a failed step there ends the
// program at once.
constexpr double MaxScoringUs = 20000.0; // scoring one examinee, with its rows read, at p95
constexpr double MaxChartUs = 50000.0;   // drawing a chart and rendering it, or opening it, at p95
constexpr double MaxQualityUs = 1000.0;  // the response-quality indices of one examinee, with times, at p95

// Results are added to this volatile so that the compiler cannot drop the timed work as unused.
volatile int g_sink = 0;

struct Figures
{
    double median;
    double p95;
};

// Times each call separately, in microseconds, after BenchKit::turns() has had its say on the
// number of runs. At least one sample is needed. For 200 samples the median is index 100 and p95
// is index 190; the min() keeps the index inside the vector. The first call is not set apart, so
// its cost is among the samples.
Figures measure(int runs, const std::function<void()>& op)
{
    runs = BenchKit::turns(runs);
    std::vector<double> us;
    us.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        op();
        us.push_back(t.nsecsElapsed() / 1000.0);
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 95 / 100)]};
}

bool g_allMet = true;

// A goal of 0 or less means none: the goal column stays blank and the row cannot spoil the
// verdict. Once a row misses its goal, g_allMet stays false for the rest of the run.
void report(const char* what, const Figures& f, double goalUs)
{
    const bool met = goalUs <= 0 || f.p95 <= goalUs;
    g_allMet = g_allMet && met;
    std::printf("| %-54s | %9.0f | %9.0f | %-4s |\n", what, f.median, f.p95,
                goalUs <= 0 ? "" : (met ? "met" : "MISSED"));
}

// Writes n examinees with codes 1 to n, one row each in IDE, Answer and B2. Items up to 102 go to
// Answer and the later ones to B2, the same split the timed reads use further down.
void fillExaminees(int n)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(ResolvePath(DbFiles::Examinees));
    if (!db.open())
        std::exit(1);
    // Columns and question marks grow in step, Code first and then items in ascending order.
    // Values are bound by position below, so the binding loop has to keep this order. The item
    // columns are named by bare numbers, hence the quotes.
    QStringList first{QStringLiteral("Code")}, second{QStringLiteral("Code")};
    QStringList firstMarks{QStringLiteral("?")}, secondMarks{QStringLiteral("?")};
    for (int item = 1; item <= Scoring::ItemCount; ++item) {
        (item <= 102 ? first : second) << QStringLiteral("\"%1\"").arg(item);
        (item <= 102 ? firstMarks : secondMarks) << QStringLiteral("?");
    }
    // One transaction around all the inserts spares SQLite a commit for every row, which would
    // make filling a large file slow.
    QSqlQuery(db).exec(QStringLiteral("BEGIN"));
    QSqlQuery ide(db), answer(db), b2(db);
    ide.prepare(QStringLiteral("INSERT INTO IDE (Code, FName, LName) VALUES (?, 'Sara', 'Karimi')"));
    answer.prepare(QStringLiteral("INSERT INTO Answer (%1) VALUES (%2)")
                       .arg(first.join(QLatin1Char(',')), firstMarks.join(QLatin1Char(','))));
    b2.prepare(QStringLiteral("INSERT INTO B2 (%1) VALUES (%2)")
                   .arg(second.join(QLatin1Char(',')), secondMarks.join(QLatin1Char(','))));
    for (int i = 1; i <= n; ++i) {
        const QString code = QString::number(i);
        ide.addBindValue(code);
        ide.exec();
        answer.addBindValue(code);
        b2.addBindValue(code);
        // The rating stays within 1 to 6 and varies with both item and examinee: item 1 of
        // examinee 1 gives (7 + 1) % 6 + 1 = 3, and of examinee 2 gives 4.
        for (int item = 1; item <= Scoring::ItemCount; ++item)
            (item <= 102 ? answer : b2).addBindValue(QString::number((item * 7 + i) % 6 + 1));
        answer.exec();
        b2.exec();
    }
    QSqlQuery(db).exec(QStringLiteral("COMMIT"));
    db.close();
    // Qt warns that a connection is still in use if a QSqlDatabase handle to it remains at
    // removal, so the handle is emptied first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);
    Fonts::InstallSubstitutions();
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    QTemporaryDir folder;
    // Comes before the database files are made and filled, so that relative paths resolve inside
    // the temporary folder.
    QDir::setCurrent(folder.path());
    if (!EnsureDatabaseFiles())
        return 1;
    fillExaminees(n);

    std::printf("Scoring and charts, %d examinees; microseconds\n\n", n);
    std::printf("| %-54s | %9s | %9s | %-4s |\n", "operation", "median", "p95", "goal");
    std::printf("|%s|%s:|%s:|------|\n", std::string(56, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str());

    // Every 17th item gets a default StoredAnswer and the others a rating of 1 to 6, for instance
    // item 1 a 2 and item 6 a 1. The charts further down draw the scores of this same record.
    ExamineeAnswers answers;
    for (int item = 1; item <= Scoring::ItemCount; ++item)
        answers.set(item, item % 17 == 0 ? StoredAnswer() : StoredAnswer::rated(item % 6 + 1));
    report("score one answer record (engine)",
           measure(2000,
                   [&] {
                       const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(answers);
                       g_sink = g_sink + sheet.raw[0] + sheet.unansweredCount;
                   }),
           0);

    {
        ExamineeAnswers stored;
        Scoring::ItemSeconds times;
        for (int item = 1; item <= Scoring::ItemCount; ++item) {
            stored.set(item, item % 17 == 0 ? StoredAnswer() : StoredAnswer::rated(item % 6 + 1));
            // Spreads the times from 0.5 to 10.4 seconds: item 1 gets 0.5 + 37 / 10 = 4.2, item 3
            // gets 0.5 + 11 / 10 = 1.6.
            times.insert(item, 0.5 + (item * 37) % 100 / 10.0);
        }
        report("response-quality indices of one examinee, with times",
               measure(2000,
                       [&] {
                           const Scoring::QualityIndices q = Scoring::ResponseQuality(stored, times);
                           g_sink = g_sink + q.longString + q.fastItems.value_or(0);
                       }),
               MaxQualityUs);
    }

    TableView answerView(DbFiles::Examinees, QStringLiteral("Answer"));
    TableView b2View(DbFiles::Examinees, QStringLiteral("B2"));
    if (!answerView.open() || !b2View.open())
        return 1;
    // Shared by the view run and the window run, so the second carries on from the code where the
    // first stopped. next++ % n + 1 wraps back to 1 after code n, which keeps every code within
    // the file when there are more runs than examinees.
    int next = 0;
    report("filter Answer and B2 on a code, read 205 values, score",
           measure(500,
                   [&] {
                       const QString code = QString::number(next++ % n + 1);
                       // Both views are opened once and only refiltered here, so opening them is
                       // not part of the figure. Both must be on the same code before the items
                       // are read, since the record is joined from the two.
                       if (!answerView.setFilter(QStringLiteral("code"), code) ||
                           !b2View.setFilter(QStringLiteral("code"), code))
                           std::exit(1);
                       ExamineeAnswers record;
                       for (int item = 1; item <= Scoring::ItemCount; ++item)
                           record.set(item, StoredAnswer::fromText((item <= 102 ? answerView : b2View)
                                                                       .text(QString::number(item))));
                       const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(record);
                       g_sink = g_sink + sheet.raw[15];
                   }),
           MaxScoringUs);

    {
        // Shown and its pending events handled before timing, so the cost of building the window
        // stays out of the figures.
        FrmkLID window;
        window.show();
        QApplication::processEvents();
        Dialogs::setRecording(true);
        report("scoring window: select a code, show its rows, score",
               measure(500,
                       [&] {
                           // The code has to be queued before selectExaminee() asks for it.
                           // Clearing what was shown after each turn keeps the recorded dialogs
                           // from piling up over the runs.
                           Dialogs::setNextInput(QString::number(next++ % n + 1));
                           window.selectExaminee();
                           Dialogs::clearShown();
                       }),
               MaxScoringUs);
        Dialogs::setRecording(false);
        // Checked once, after all the runs: an empty code means no examinee was selected and the
        // timing would say nothing.
        if (window.selectedCode().isEmpty())
            std::exit(1);
    }

    const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(answers);
    QStringList scores;
    for (int raw : sheet.raw)
        scores << Scoring::RawScoreText(raw);

    {
        Frm2 chart;
        chart.setFields(scores);
        chart.show();
        QApplication::processEvents();
        report("chart 1: draw and render",
               measure(200,
                       [&] {
                           chart.draw();
                           g_sink = g_sink + chart.grab().toImage().width();
                       }),
               MaxChartUs);
    }
    // Construction, showing, grabbing and destruction all fall inside the timed call. grab()
    // renders the widget itself, so no turn of the event loop is needed.
    report("chart 1: open, write, draw, render",
           measure(50,
                   [&] {
                       Frm2 chart;
                       chart.setFields(scores);
                       chart.show();
                       g_sink = g_sink + chart.grab().toImage().width();
                   }),
           MaxChartUs);

    // Runs the same two measurements for any ProfileSheet. make() is called once for the drawing
    // run, where only draw() and grab() are timed, and once per turn for the opening run. The
    // caller of make() owns the sheet, so each one is deleted here, in the opening run within the
    // timed call.
    const auto sheetRuns = [&](const char* drawName, const char* openName,
                               const std::function<ProfileSheet*()>& make) {
        {
            ProfileSheet* chart = make();
            chart->setScores(scores);
            chart->show();
            QApplication::processEvents();
            report(drawName,
                   measure(200,
                           [&] {
                               chart->draw();
                               g_sink = g_sink + chart->grab().toImage().width();
                           }),
                   MaxChartUs);
            delete chart;
        }
        report(openName,
               measure(50,
                       [&] {
                           ProfileSheet* chart = make();
                           chart->show();
                           chart->setScores(scores);
                           g_sink = g_sink + chart->grab().toImage().width();
                           delete chart;
                       }),
               MaxChartUs);
    };
    sheetRuns("chart 2: draw and render", "chart 2: open, write, draw, render", [] { return new Frm3; });
    sheetRuns("chart 3: draw and render", "chart 3: open, write, draw, render", [] { return new Frm4; });

    std::printf("\n%s\n", g_allMet ? "All goals met." : "Some goals MISSED.");
    return 0;
}
