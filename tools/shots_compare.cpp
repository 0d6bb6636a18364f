// The comparison of two administrations: the scoring window with its button, the comparison window, its
// chart and its report, for an examinee who came twice in a clinic of forty.
#include "Shots.h"

#include "Catalogue.h"
#include "ClinicNorms.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "FrmCompare.h"
#include "FrmCompareChart.h"
#include "FrmNorms.h"
#include "FrmkLID.h"
#include "QuestionnaireLayout.h"
#include "Report.h"
#include "ReportData.h"
#include "ReportPreview.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>

namespace {
void answerRows(const QString& code, const std::function<QString(int)>& answerOf)
{
    QStringList first{QStringLiteral("Code")}, firstValues{QStringLiteral("'%1'").arg(code)};
    QStringList second{QStringLiteral("Code")}, secondValues{QStringLiteral("'%1'").arg(code)};
    for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
        const QString value = answerOf(item);
        if (value.isEmpty())
            continue;
        (item <= 102 ? first : second) << QStringLiteral("\"%1\"").arg(item);
        (item <= 102 ? firstValues : secondValues) << QStringLiteral("'%1'").arg(value);
    }
    Shots::sql(DbFiles::Examinees,
               QStringLiteral("INSERT INTO Answer (%1) VALUES (%2)")
                   .arg(first.join(QLatin1Char(',')), firstValues.join(QLatin1Char(','))));
    Shots::sql(DbFiles::Examinees,
               QStringLiteral("INSERT INTO B2 (%1) VALUES (%2)")
                   .arg(second.join(QLatin1Char(',')), secondValues.join(QLatin1Char(','))));
}

// An examinee's standing moves every answer of his up or down a little, so that the scales hang together.
QString answer(int examinee, int item)
{
    const int standing = examinee % 5 - 2;
    const int wobble = (item * 7 + examinee * 3) % 3 - 1;
    return QString::number(std::clamp(3 + standing + wobble, 1, 6));
}

void savePage(const Report& report, const QString& name)
{
    QLabel page;
    const QPixmap band = QPixmap::fromImage(report.pageImage(0, 96));
    page.setPixmap(band);
    page.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    page.setFixedSize(band.size());
    Shots::save(&page, name);
}
} // namespace

KELVRA_SHOTS(compare)
{
    Shots::sql(
        DbFiles::Examinees,
        QStringLiteral("UPDATE IDE SET FName='مريم', LName='احمدي', Date='1402/08/05' WHERE Code='1'"));
    for (int e = 10; e < 50; ++e) {
        Shots::sql(
            DbFiles::Examinees,
            QStringLiteral("INSERT INTO IDE (Code, FName, LName) VALUES ('%1', 'نمونه', '%1')").arg(e));
        answerRows(QString::number(e), [e](int item) { return answer(e, item); });
    }
    // Her first administration: higher on most scales, one item of ei left unanswered; now item 7 of ed is.
    Shots::sql(DbFiles::Examinees, QStringLiteral("INSERT INTO Administration (Code, Number, Date, Mode) "
                                                  "VALUES ('1', '1', '1402/02/11', 'sheet')"));
    QStringList values;
    for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
        const QString v = item == 158
                              ? QStringLiteral("NULL")
                              : QStringLiteral("'%1'").arg(std::min(6, 3 + (item % 4 == 0) + (item < 90)));
        values << QStringLiteral("('1', '1', '%1', %2)").arg(item).arg(v);
    }
    Shots::sql(DbFiles::Examinees,
               QStringLiteral("INSERT INTO AdministrationAnswer (Code, Administration, Item, "
                              "Value) VALUES ") +
                   values.join(QLatin1Char(',')));
    answerRows(QStringLiteral("1"), [](int item) {
        return item == 7 ? QString() : QString::number(item < 90 ? 2 + (item % 5 == 0) : 3 + (item % 4 == 0));
    });

    // While the clinic's figures are worked out, then with them.
    const auto figuresArrive = [] {
        while (ClinicNorms::working())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    ClinicNorms::forget();
    auto* w = new FrmCompare(QStringLiteral("1"), QStringLiteral("کلينيک نمونه"));
    // Grabbed before the event loop runs, which would hand the figures over.
    Shots::saveAsIs(w, QStringLiteral("FrmCompare_working"));
    figuresArrive();
    Shots::save(w, QStringLiteral("FrmCompare"));
    w->showChart();
    Shots::save(w->chart(), QStringLiteral("FrmCompareChart"));
    w->openReport();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<ReportPreview*>(top)) {
            Shots::save(preview, QStringLiteral("DRCompare_preview"));
            savePage(preview->report(), QStringLiteral("DRCompare_page"));
            preview->close();
        }
    }
    w->close();

    // The scoring window with the examinee selected: its button to the comparison.
    Dialogs::setRecording(true);
    Dialogs::setNextInput(QStringLiteral("1"));
    auto* scoring = new FrmkLID;
    scoring->show();
    scoring->selectExaminee();
    Dialogs::setRecording(false);
    Shots::save(scoring, QStringLiteral("FrmkLID_compare"));
    delete scoring;

    // The clinician's values, one scale entered.
    ExamineeStore store;
    (void)store.setClinicValues({{QStringLiteral("rci/ab/sd"), QStringLiteral("14.2")},
                                 {QStringLiteral("rci/ab/r"), QStringLiteral("0.86")}});
    FrmNorms norms;
    figuresArrive();
    Shots::save(&norms, QStringLiteral("FrmNorms"));
}
