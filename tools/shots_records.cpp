// The settings panels of the main window and the examinee list, in the default look and two themes.
#include "Shots.h"

#include "Catalogue.h"
#include "Frm1.h"
#include "ExamineeStore.h"
#include "FrmCode.h"
#include "FrmHistory.h"
#include "FrmImportReport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {
// Fills the database with sample examinees, then drives the real windows by clicking their buttons
// and saves a picture of each state. The rows go in first, because the main window and the list
// are built afresh for each theme and the first of them already needs the data. The last two
// blocks need no theme pass: one makes its history through the examinee store, the other hands a
// made-up list of refusals to the report window.
void click(QWidget* w, const char* name)
{
    // The name must be the object name of a push button inside w, as the result is used without a
    // test.
    w->findChild<QPushButton*>(QLatin1String(name))->click();
}

// Empties the examinee and verification tables before filling them, so the pictures show these
// rows and no leftovers. The values are pasted into the SQL text, so none of them may hold a
// single quote.
void sampleRows()
{
    Shots::sql(DbFiles::Examinees, QStringLiteral("DELETE FROM IDE"));
    // Eight first names against seven last names: a pair comes back only after 56 rows, so the 40
    // rows all have different full names.
    const char* const first[] = {"مريم", "علي", "سارا", "رضا", "نرگس", "حسين", "ليلا", "اميد"};
    const char* const last[] = {"کريمي", "احمدي", "رستمي", "مرادي", "جعفري", "حسيني", "صادقي"};
    for (int i = 1; i <= 40; ++i) {
        // Two codes typed with a blank at one end, as the grid marks them.
        const QString code = i == 3 ? QStringLiteral(" 3") : i == 5 ? QStringLiteral("5 ") : QString::number(i);
        // Last name and group both follow i % 7, so they go together: rows 1 and 8 share a last
        // name and are both in group B.
        Shots::sql(
            DbFiles::Examinees,
            QStringLiteral("INSERT INTO IDE (Code, FName, LName, \"Group\") VALUES ('%1', '%2', '%3', '%4')")
                .arg(code)
                .arg(QString::fromUtf8(first[i % 8]), QString::fromUtf8(last[i % 7]))
                .arg(QChar(u'A' + i % 7)));
    }
    // Two sheets typed twice and settled, shown in the list's last column.
    Shots::sql(DbFiles::Examinees, QStringLiteral("DELETE FROM Verification"));
    // The codes must match rows inserted above. One sheet has mismatches and the other has none,
    // so the column shows both cases.
    Shots::sql(DbFiles::Examinees,
               QStringLiteral("INSERT INTO Verification (Code, \"At\", \"User\", Mismatches) VALUES "
                              "('2', '2024-03-25T12:00:00Z', 'nurse', 3), ('4', '2024-04-02T09:30:00Z', 'nurse', 0)"));
    Shots::sql(DbFiles::Items,
               QStringLiteral("INSERT INTO QUS (code, QU) VALUES ('1', 'متن نمونه سوال يک: اين متن را "
                              "کلينيک مي تواند به دلخواه ويرايش کند.')"));
}
} // namespace

KELVRA_SHOTS(records)
{
    sampleRows();
    for (int theme : {0, 7, 3}) {
        Shots::setTheme(theme);
        // Theme 7 gives "_theme07"; theme 0 gives an empty suffix, so the default look keeps the
        // plain picture names.
        const QString suffix =
            theme ? QStringLiteral("_theme%1").arg(theme, 2, 10, QLatin1Char('0')) : QString();
        auto* w = new Frm1;
        // One window is carried through all the clicks, so each picture shows the state the
        // earlier clicks led to; their order matters.
        click(w, "Command9");
        Shots::save(w, QStringLiteral("Frame8") + suffix);
        click(w, "Command68");
        Shots::save(w, QStringLiteral("Frame6") + suffix);
        click(w, "Command67");
        Shots::save(w, QStringLiteral("Frame9") + suffix);
        click(w, "CmdQuality");
        Shots::save(w, QStringLiteral("FrameQuality") + suffix);
        // No picture after these two clicks: they only lead to the state in which the next button
        // is pressed.
        click(w, "Command69");
        click(w, "Command9");
        click(w, "Cmndedit");
        Shots::save(w, QStringLiteral("Frame1") + suffix);
        delete w;

        auto* list = new FrmCode;
        Shots::save(list, QStringLiteral("FrmCode") + suffix);
        // These extra pictures carry no suffix, so they are taken in one theme only; a second pass
        // would use the same names again.
        if (theme == 0) {
            list->findChild<QComboBox*>(QStringLiteral("Combo3"))->setEditText(QStringLiteral("B"));
            list->findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(QStringLiteral("12"));
            Shots::save(list, QStringLiteral("FrmCode_groupB"));
            // The grid's right-click menu with the export.
            QTimer::singleShot(0, [] {
                if (QWidget* menu = QApplication::activePopupWidget()) {
                    Shots::save(menu, QStringLiteral("FrmCode_menu"));
                    menu->close();
                }
            });
            auto* grid = list->findChild<QTableView*>(QStringLiteral("DataGrid1"));
            // Stands in for a right click at the middle of the grid. The timer above has to be
            // queued first: a menu that runs its own event loop holds this call until it closes,
            // and the timer fires inside that loop, takes the picture and closes it.
            Q_EMIT grid->customContextMenuRequested(grid->viewport()->rect().center());
        }
        delete list;
    }

    // An examinee's history from the trail: registered, two particulars changed, a few answers typed.
    Shots::setTheme(0);
    {
        ExamineeStore store;
        Particulars p;
        p.Code = QStringLiteral("1402-17");
        p.FName = QStringLiteral("نرگس");
        p.LName = QStringLiteral("صادقي");
        p.Sen = QStringLiteral("29");
        p.Group = QStringLiteral("C");
        // If the examinee cannot be created the changes are skipped, but the history is still read
        // and its window pictured.
        if (store.create(p)) {
            p.Sen = QStringLiteral("30");
            p.Tahsil = QStringLiteral("کارشناسي");
            (void)store.update(p.Code, p);
            (void)store.saveAnswers(p.Code, {{12, StoredAnswer::rated(4)}, {13, StoredAnswer::rated(2)},
                                             {140, StoredAnswer::zero()}});
            (void)store.saveAnswers(p.Code, {{12, StoredAnswer::rated(5)}});
            // A verified sheet whose answer changed afterwards, and a name hundreds of letters long.
            (void)store.settleSecondEntry(p.Code, {{13, StoredAnswer::rated(3)}}, 1);
            (void)store.saveAnswers(p.Code, {{13, StoredAnswer::rated(4)}});
            p.FName = QStringLiteral("نرگس ").repeated(120);
            (void)store.update(p.Code, p);
        }
        const auto rows = store.history(p.Code);
        // A history that could not be read becomes an empty list, so the window is built either
        // way.
        auto* history = new FrmHistory(p.Code, rows ? rows.value() : QVector<AuditRecord>());
        Shots::save(history, QStringLiteral("FrmHistory"));
        delete history;
    }

    // The rows an import refused, some rows passing.
    {
        // The two Repeated rows name each other, 20 pointing to 9 and 9 to 20, and the rows are
        // not in ascending order.
        const QVector<Import::Refusal> refused{
            {14, QStringLiteral("Date"), QString(), Import::RefusalKind::Date, QStringLiteral("1403/13/01")},
            {20, QStringLiteral("Code"), QString(), Import::RefusalKind::Repeated, QStringLiteral("112"), 9},
            {9, QStringLiteral("Code"), QString(), Import::RefusalKind::Repeated, QStringLiteral("112"), 20},
            {31, QString(), QString(), Import::RefusalKind::FieldCount, QStringLiteral("214"), 248},
            {40, QStringLiteral("Q17"), QString(), Import::RefusalKind::Answer, QStringLiteral("7")},
            {52, QStringLiteral("Tahsil"), QString(), Import::RefusalKind::Required},
            {60, QStringLiteral("Code"), QString(), Import::RefusalKind::Taken, QStringLiteral("007")},
        };
        auto* report = new FrmImportReport(refused, 1200, 1194, false);
        Shots::save(report, QStringLiteral("FrmImportReport"));
        delete report;
    }
}
