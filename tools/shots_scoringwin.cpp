// The scoring window before and after a selection, with the code prompt and the unanswered warning.
#include "Shots.h"

#include "Catalogue.h"
#include "FrmkLID.h"
#include "ScoringEngine.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace {
// One examinee's answer rows; items for which answerOf gives an empty text stay unanswered.
void storeAnswers(const QString& code, const std::function<QString(int)>& answerOf)
{
    // Column names and values are gathered in step, so the nth name belongs to the nth value. Both
    // pairs start with the code, which keeps each INSERT valid even when no item of its half is
    // answered.
    QStringList first{QStringLiteral("Code")}, firstValues{QStringLiteral("'%1'").arg(code)};
    QStringList second{QStringLiteral("Code")}, secondValues{QStringLiteral("'%1'").arg(code)};
    // Item 102 is the last to go to Answer; 103 starts B2. The columns are named by item number,
    // so they need quotes to be read as names.
    for (int item = 1; item <= Scoring::ItemCount; ++item) {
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

// Answers the code prompt with code, saving a picture of it and of the box that follows it.
void answerPrompt(const QString& code, const QString& promptShot, const QString& nextShot)
{
    // The timer works while the caller is held in a dialog's event loop, so it must be started
    // before the dialog opens. The texts are captured by value because this function returns
    // before the first tick.
    auto* poll = new QTimer;
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, code, promptShot, nextShot] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        if (auto* prompt = qobject_cast<QInputDialog*>(box)) {
            prompt->setTextValue(code);
            Shots::save(prompt, promptShot);
            prompt->accept();
            // The timer keeps running after the prompt is accepted, so a later tick finds the box
            // that follows.
            return;
        }
        poll->stop();
        // Deletion is put off because this code runs inside the timer's own signal.
        poll->deleteLater();
        Shots::save(box, nextShot);
        box->close();
    });
    poll->start();
}
} // namespace

KELVRA_SHOTS(scoringwin)
{
    // UPDATE changes only rows that exist, so codes 1 and 2 must already be in IDE. The column
    // called Time receives an occupation here.
    Shots::sql(
        DbFiles::Examinees,
        QStringLiteral("UPDATE IDE SET FName='مريم', LName='احمدي', Jens='زن', Sen='34', Taahol='متأهل', "
                       "Tahsil='کارشناسي', Date='1402/08/05', Time='آموزگار', \"Group\"='C' WHERE Code='1'"));
    Shots::sql(
        DbFiles::Examinees,
        QStringLiteral("UPDATE IDE SET FName='علي', LName='رضايي', Jens='مرد', Sen='41', Taahol='مجرد', "
                       "Tahsil='ديپلم', Date='1402/09/12', Time='کارمند', \"Group\"='A' WHERE Code='2'"));
    storeAnswers(QStringLiteral("1"),
                 [](int item) { return QString::number((item * 7 + item / 9) % 6 + 1); });
    // Examinee 2 has gaps at every 23rd item and from 201 on, while examinee 1 has none; item 2
    // gives 12 % 6 + 1 = 1.
    storeAnswers(QStringLiteral("2"), [](int item) {
        return item % 23 == 0 || item > 200 ? QString() : QString::number((item * 5 + 2) % 6 + 1);
    });

    QPointer<FrmkLID> w = new FrmkLID;
    Shots::save(w, QStringLiteral("FrmkLID"));

    // Code 2 is chosen for its gaps, which lead to the warning.
    answerPrompt(QStringLiteral("2"), QStringLiteral("FrmkLID_prompt"), QStringLiteral("FrmkLID_unanswered"));
    w->selectExaminee();
    Shots::save(w, QStringLiteral("FrmkLID_selected"));
    delete w;
}
