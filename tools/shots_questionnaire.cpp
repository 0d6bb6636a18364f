// The test window ready (first and later opening) and running, and the answer sheet on both pages.
#include "Shots.h"

#include "Catalogue.h"
#include "Dialogs.h"
#include "FrmTest.h"
#include "Frmpas2.h"
#include "ItemBank.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

namespace {
// Only fills in a row that already exists: main() inserts codes 1 to 3, and for another code the
// UPDATE would change nothing.
void examinee(const QString& code, const QString& first, const QString& last)
{
    // All three values go into one arg() call, so a percent sign within a name is not taken for a
    // later placeholder. Group is an SQL keyword, hence the quotes around it.
    Shots::sql(DbFiles::Examinees,
               QStringLiteral("UPDATE IDE SET FName='%2', LName='%3', Jens='زن', Sen='29', Taahol='متأهل', "
                              "Tahsil='کارشناسي', Date='1402/08/05', \"Group\"='B' WHERE Code='%1'")
                   .arg(code, first, last));
    // Adds the blank answer rows that answers() later updates, so this must run first for the same
    // code.
    for (const char* table : {"Answer", "B2"})
        Shots::sql(DbFiles::Examinees,
                   QStringLiteral("INSERT INTO %1 (Code, \"Group\") VALUES ('%2', 'B')").arg(table, code));
}

// Answers for items first to last, a digit of the scale for each, as an examinee might have given them.
void answers(const QString& code, int first, int last)
{
    // A sheet is spread over two tables: items up to 102 are columns of Answer, later ones columns
    // of B2.
    QStringList a;
    QStringList b;
    for (int i = first; i <= last; ++i) {
        // Gives a repeatable digit from 1 to 6, with i * i / 7 as whole-number division. Item 3
        // gives 39 + 1 = 40, remainder 4, digit 5; item 4 gives 52 + 2 = 54, remainder 0, digit 1.
        // The column names are numbers and must be quoted.
        const QString set = QStringLiteral("\"%1\"='%2'").arg(i).arg(1 + (i * 13 + i * i / 7) % 6);
        (i <= 102 ? a : b) << set;
    }
    // A range may lie wholly in one table, as 1 to 4 and 170 to 203 do; an empty SET list would be
    // invalid SQL.
    if (!a.isEmpty())
        Shots::sql(
            DbFiles::Examinees,
            QStringLiteral("UPDATE Answer SET %1 WHERE Code='%2'").arg(a.join(QLatin1Char(',')), code));
    if (!b.isEmpty())
        Shots::sql(DbFiles::Examinees,
                   QStringLiteral("UPDATE B2 SET %1 WHERE Code='%2'").arg(b.join(QLatin1Char(',')), code));
}
// A key pressed in a box of the sheet, as the operator presses it.
void press(QWidget* box, int digit)
{
    // Digit key codes are consecutive in Qt, so adding the digit gives its key. The text is sent
    // as well, since a line edit inserts an event's text, not its key code.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_0 + digit, Qt::NoModifier, QString::number(digit));
    QApplication::sendEvent(box, &down);
}
} // namespace

KELVRA_SHOTS(questionnaire)
{
    examinee(QStringLiteral("1"), QStringLiteral("مريم"), QStringLiteral("احمدي"));
    examinee(QStringLiteral("2"), QStringLiteral("علي"), QStringLiteral("رستمي"));
    // Examinee 1 has four answers and examinee 2 nearly a full sheet, with items 159 to 169 left
    // blank.
    answers(QStringLiteral("1"), 1, 4);
    answers(QStringLiteral("2"), 1, 158);
    answers(QStringLiteral("2"), 170, 203);
    // The code prompt answered as a test answers it; the windows themselves are the real ones.
    Dialogs::setRecording(true);
    {
        auto* w = new FrmTest;
        Shots::save(w, QStringLiteral("FrmTest_ready_first"));
        w->hide();
        // Must be set before runFromMain(), which asks for the examinee's code and would otherwise
        // find no reply waiting.
        Dialogs::setNextInput(QStringLiteral("1"));
        w->runFromMain(nullptr);
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        for (int i = 0; i < 4; ++i)
            w->findChild<QPushButton*>(QStringLiteral("CmdNext"))->click();
        w->findChild<QRadioButton*>(QStringLiteral("Option3"))->click();
        Shots::save(w, QStringLiteral("FrmTest_running"));
        w->findChild<QPushButton*>(QStringLiteral("CmdBack"))->click();
        Shots::save(w, QStringLiteral("FrmTest_running_answered"));
        {
            // The longest item text, wrapped over the lines of its label.
            auto* text = w->findChild<QLabel*>(QStringLiteral("SkinLbl5"));
            const QFontMetrics metrics(text->font());
            int longest = 1;
            // Compares width in the label's own font rather than the number of letters, as width
            // decides the wrapping. On a tie the earlier item stays.
            for (int n = 2; n <= ItemCount; ++n) {
                if (metrics.horizontalAdvance(ItemText(n)) > metrics.horizontalAdvance(ItemText(longest)))
                    longest = n;
            }
            w->findChild<QLineEdit*>(QStringLiteral("Text6"))->setText(QString::number(longest));
            Shots::save(w, QStringLiteral("FrmTest_running_wrapped"));
        }
        w->close();
        // The same window is reused on purpose: the later opening differs from the first one only
        // if the object has already been through a run.
        w->resetAfterRun();
        Dialogs::setNextInput(QStringLiteral("2"));
        w->runFromMain(nullptr);
        Shots::save(w, QStringLiteral("FrmTest_ready_later"));
        delete w;
    }
    {
        auto* s = new Frmpas2;
        Shots::save(s, QStringLiteral("Frmpas2_empty"));
        s->findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("2"));
        s->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        Shots::save(s, QStringLiteral("Frmpas2_page1"));
        s->findChild<QPushButton*>(QStringLiteral("Command3"))->click();
        Shots::save(s, QStringLiteral("Frmpas2_page2"));
        delete s;
    }
    {
        // The second typing of examinee 1's sheet: its menu, half typed, and the list of mismatches.
        auto* s = new Frmpas2;
        s->findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("1"));
        s->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        // Queued before the menu is opened, so it can run inside the menu's own event loop if
        // opening it blocks, or else in the processEvents() call below.
        QTimer::singleShot(0, [] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                Shots::save(menu, QStringLiteral("Frmpas2_menu"));
                menu->close();
            }
        });
        auto* page = s->findChild<QWidget*>(QStringLiteral("Frame1"));
        // Stands in for a right click at the middle of the page.
        Q_EMIT page->customContextMenuRequested(page->rect().center());
        QApplication::processEvents();
        s->findChild<QMenu*>(QStringLiteral("SheetMenu"))->findChild<QAction*>(QStringLiteral("SecondEntry"))->trigger();
        // Repeats the stored digits except in three places: item 2 gets 6 where 3 is stored, item
        // 3 gets 1 where 5 is stored, and item 100 gets 5 where nothing is stored. Items 1 and 4
        // agree with 2 and 1, and the rest get 0. The formula must stay the same as in answers().
        const auto keyOf = [](int i) { return i == 2 ? 6 : i == 3 ? 1 : i == 100 ? 5 : i <= 4 ? 1 + (i * 13 + i * i / 7) % 6 : 0; };
        // Stops partway for the half-typed picture; the second loop goes on from item 48 to the
        // end, after which the list of mismatches is looked for.
        for (int i = 1; i <= 47; ++i)
            press(s->findChild<QLineEdit*>(QStringLiteral("Txt1_%1").arg(i)), keyOf(i));
        Shots::save(s, QStringLiteral("Frmpas2_second_entry"));
        for (int i = 48; i <= ItemCount; ++i)
            press(s->findChild<QLineEdit*>(QStringLiteral("Txt1_%1").arg(i)), keyOf(i));
        if (auto* settlement = s->findChild<QDialog*>(QStringLiteral("FrmMismatch"))) {
            // Picks for item 2 the 6 typed the second time; the box's index is the digit plus one.
            settlement->findChild<QComboBox*>(QStringLiteral("CmbPaper_2"))->setCurrentIndex(1 + 6);
            Shots::save(settlement, QStringLiteral("FrmMismatch"));
            settlement->close();
        }
        delete s;
    }
    // Two skinned looks of the sheet: a square-cornered one and the one with the widest button border.
    for (int theme : {7, 13}) {
        Shots::setTheme(theme);
        auto* s = new Frmpas2;
        s->findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("2"));
        s->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        Shots::save(s, QStringLiteral("Frmpas2_page1_theme%1").arg(theme, 2, 10, QLatin1Char('0')));
        delete s;
    }
    Shots::setTheme(0);
    // main() does not reset this between scenes, so it would otherwise still be on for the ones
    // that run later.
    Dialogs::setRecording(false);
}
