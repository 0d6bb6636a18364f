/*
 * Shows the registered examinees in a grid and lets the user narrow, delete, export or import
 * them, see their history or archive a test to start a new one. The constructor builds the
 * controls, openViews opens the models and fills the grid, and the filter signals are connected
 * after that. One filter at a time lives in m_Adodc2; choosing in one list blanks the other two,
 * with m_blanking keeping that from setting a filter of its own. Deletion and import end in
 * refreshList, which reads the grid and the name lists again. Store failures are shown to the
 * user, and a failed step ends the action there.
 */
#include "FrmCode.h"

#include "FrmHistory.h"
#include "FrmImportReport.h"

#include "Modules.h"
#include "RecordFiles.h"
#include "TabletWindows.h"

#include "CaptionHeader.h"
#include "Catalogue.h"
#include "Controls.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "LeftToRight.h"
#include "Notice.h"
#include "Placement.h"
#include "RowsModel.h"
#include "SolarCalendar.h"
#include "TableView.h"
#include "Theme.h"
#include "Version.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProgressDialog>
#include <QMenu>

namespace {
const QString Examinees = QStringLiteral("IDE");
// Must stay the position of the verification entry in the column list that openViews gives
// RowsModel; the date delegate and the stretched section both go by this number.
constexpr int VerifiedColumn = 4;

// A list of names or groups the user may type into; typed text is taken literally, never completed.
QComboBox* makeList(QWidget* parent, const char* name)
{
    auto* list = MakeControl<QComboBox>(parent, name);
    // Comes before setCompleter: the line edit and its default completer exist once the box is
    // editable.
    list->setEditable(true);
    // Without this, Enter on a typed name would add that name to the list's model as a new entry.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr);
    list->setFont(Fonts::font(Fonts::Nazanin, 12, true));
    return list;
}
// The grid's code column. A blank at either end of a code draws as nothing, so " 12", "12 " and "12" would
// look alike and a code copied from the grid into the deletion box would miss it: each such blank is drawn
// as a visible mark. The code is laid out left to right as it was typed, whatever the grid's direction, so
// "1 2" does not read "2 1" and a trailing mark stays at the end. The stored code is left as it is.
class CodeColumnDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        // Counts the blanks at each end and swaps them for marks one for one. For " 12" first
        // becomes 1 and end stays 3, giving one mark and then "12".
        const QString code = QStyledItemDelegate::displayText(value, locale);
        // An empty code stays empty, so no pair of bare direction characters is put in the cell.
        if (code.isEmpty())
            return code;
        qsizetype first = 0;
        while (first < code.size() && code.at(first).isSpace())
            ++first;
        qsizetype end = code.size();
        // Stopping at first keeps a code of blanks alone from being counted twice: for two blanks
        // first and end are both 2, so two marks are drawn, not four.
        while (end > first && code.at(end - 1).isSpace())
            --end;
        const QChar blankMark(0x2423);
        // U+2066 and U+2069 open and close a left-to-right isolate, so the right-to-left text
        // around the code cannot reorder it. ShownTextModel passes the same text through
        // WithoutIsolates before a screen reader gets it.
        return QChar(0x2066) + QString(first, blankMark) + code.mid(first, end - first) +
               QString(code.size() - end, blankMark) + QChar(0x2069);
    }
};

// The verification column: the day the examinee's sheet was settled, in the clinic's local Solar Hijri
// date; empty for a sheet not verified. Stored in UTC.
class VerifiedColumnDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        // The time zone matters for the day: 21:00 UTC is already 00:30 of the next day at +03:30.
        // The stored text has to carry its Z or offset, since Qt reads an ISO time without one as
        // local and toLocalTime would then change nothing.
        const QString stored = QStyledItemDelegate::displayText(value, locale);
        const QDateTime at = QDateTime::fromString(stored, Qt::ISODate);
        // An empty or unreadable value parses to an invalid date and draws as an empty cell.
        return at.isValid() ? SolarDate(at.toLocalTime()) : QString();
    }
};
// The grid's rows as they are shown: a screen reader is given each cell's text as the cell's delegate draws
// it (the Solar Hijri day of a verification, not its stored UTC moment).
class ShownTextModel final : public QIdentityProxyModel
{
public:
    // The view is both the parent and the source of the delegates, so the model is destroyed with
    // it and m_view does not outlive its target.
    explicit ShownTextModel(QAbstractItemView* view) : QIdentityProxyModel(view), m_view(view) {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Every other role passes through unchanged, so selection, display and row numbers stay
        // those of the source model.
        if (role != Qt::AccessibleTextRole)
            return QIdentityProxyModel::data(index, role);
        const QVariant shown = QIdentityProxyModel::data(index, Qt::DisplayRole);
        // The cast is to the base class, yet displayText is virtual, so the column's own delegate
        // does the wording. A delegate of another kind falls back to the plain display text.
        auto* delegate = qobject_cast<QStyledItemDelegate*>(m_view->itemDelegateForIndex(index));
        const QString text = delegate ? delegate->displayText(shown, m_view->locale()) : shown.toString();
        return WithoutIsolates(text);
    }

private:
    QAbstractItemView* m_view;
};
} // namespace

// The order matters: controls first, then the hidden boxes that openViews reads and writes, then
// openViews, then the signals, whose handlers use the models made there.
FrmCode::FrmCode(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmCode"));
    // Closing destroys the window, so it has to be created with new, and a pointer kept to it is
    // dead after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("کد آزمودني"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Px(10230), Px(8055));
    const QFont font = Fonts::font(Fonts::Nazanin, 12, true);

    m_DataGrid1 = MakeControl<QTableView>(this, "DataGrid1");
    m_DataGrid1->setHorizontalHeader(new CaptionHeader(QStringLiteral("مشخصات آزمودني"), m_DataGrid1));
    m_DataGrid1->verticalHeader()->hide();
    m_DataGrid1->verticalHeader()->setDefaultSectionSize(Px(330));
    m_DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_DataGrid1->setAlternatingRowColors(true);
    m_DataGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_DataGrid1->setFont(Fonts::font(Fonts::Tahoma, 9));
    m_DataGrid1->horizontalHeader()->setFont(Fonts::font(Fonts::Tahoma, 9, true));
    // A list to look things up in: no sorting, and a click on a caption selects nothing.
    m_DataGrid1->horizontalHeader()->setSectionsClickable(false);
    m_DataGrid1->horizontalHeader()->setHighlightSections(false);
    PlaceTwips(m_DataGrid1, 300, 720, 6255, 6735);

    // One line of the table below for each filter list. The list member points at the window's own
    // pointer, so the loop can store the box it makes there.
    struct Row
    {
        QComboBox** list;
        const char* name;
        const char* label;
        QString caption;
        int top, height;
    };
    const Row rows[] = {
        {&m_DataCombo6, "DataCombo6", "Label1", QStringLiteral(" :نام"), 1140, 420},
        {&m_DataCombo1, "DataCombo1", "Label2", QStringLiteral(" :نام خانوادگي"), 1620, 420},
        {&m_Combo3, "Combo3", "Label3", QStringLiteral(" :گروه"), 2100, 405},
    };
    for (const Row& r : rows) {
        QComboBox* list = makeList(this, r.name);
        PlaceTwips(list, 6840, r.top, 1875, r.height);
        auto* label = MakeControl<QLabel>(this, r.label);
        label->setText(r.caption);
        label->setFont(font);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(list);
        PlaceTwips(label, 8760, r.top, 1350, r.height);
        *r.list = list;
    }
    m_Combo3->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                        QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    // Adding entries to an empty combo box makes the first one current, so without this the box
    // would show "A" with no filter in force.
    blank(m_Combo3);

    m_Frame1 = MakeControl<QGroupBox>(this, "Frame1");
    m_Frame1->setTitle(QStringLiteral("حذف کردن آزمودني"));
    m_Frame1->setFont(font);
    PlaceTwips(m_Frame1, 6720, 3120, 3315, 2655);
    auto* prompt = MakeControl<QLabel>(m_Frame1, "Label4");
    prompt->setText(QStringLiteral("کد آزمودني را وارد کنيد"));
    prompt->setFont(font);
    prompt->setAlignment(Qt::AlignCenter);
    PlaceTwips(prompt, 150, 450, 3015, 450);
    m_Text5 = MakeControl<QLineEdit>(m_Frame1, "Text5");
    m_Text5->setAlignment(Qt::AlignCenter);
    m_Text5->setFont(Fonts::font(Fonts::Arial, 12, true));
    PlaceTwips(m_Text5, 600, 960, 1935, 495);
    prompt->setBuddy(m_Text5);
    m_Command2 = MakeControl<QPushButton>(m_Frame1, "Command2");
    m_Command2->setText(QStringLiteral("حذف "));
    m_Command2->setFont(font);
    PlaceTwips(m_Command2, 1140, 1860, 1065, 555);

    m_Command6 = MakeControl<QPushButton>(this, "Command6");
    m_Command6->setText(QStringLiteral("خروج"));
    m_Command6->setFont(font);
    PlaceTwips(m_Command6, 7860, 6780, 1065, 555);
    // Escape goes through the exit button, so both ways out share the one connection to close.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_Command6, &QPushButton::click);

    // The grid is created first but comes last in the tab order, after the filters, the deletion
    // box and the buttons.
    setTabOrder(m_DataCombo6, m_DataCombo1);
    setTabOrder(m_DataCombo1, m_Combo3);
    setTabOrder(m_Combo3, m_Text5);
    setTabOrder(m_Text5, m_Command2);
    setTabOrder(m_Command2, m_Command6);
    setTabOrder(m_Command6, m_DataGrid1);

    // Both boxes must exist before openViews: it binds the theme number to m_Text1 and reads it
    // back, and showCurrentId writes the current row's id to m_Text2.
    m_Text1 = HiddenBox(this, "Text1");
    m_Text2 = HiddenBox(this, "Text2");

    // Load: place, theme, then the list.
    MoveTwips(this, 2340, 765);
    // Runs before the connections below, so filling and blanking the lists at load sets no filter.
    openViews();

    // A name list filters when an entry is chosen, and when Enter is pressed on a typed name.
    connect(m_DataCombo6, &QComboBox::textActivated, this, &FrmCode::filterByFirstName);
    // With NoInsert, Enter on a name that matches no entry activates nothing, so the key is
    // connected separately to let such a name filter too.
    connect(m_DataCombo6->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { filterByFirstName(m_DataCombo6->currentText()); });
    connect(m_DataCombo1, &QComboBox::textActivated, this, &FrmCode::filterByLastName);
    connect(m_DataCombo1->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { filterByLastName(m_DataCombo1->currentText()); });
    // The group list filters on every change of its text, and on an entry chosen again.
    connect(m_Combo3, &QComboBox::editTextChanged, this, &FrmCode::filterByGroup);
    // Picking "B" while "A" shows fires editTextChanged first, which sets the filter; this handler
    // then finds it in force and stops. Picking "B" again leaves the text unchanged, so this is
    // the one signal that comes, and it retries after a failed read.
    connect(m_Combo3, &QComboBox::textActivated, this, [this](const QString& group) {
        // Chosen again while already in force: nothing to read again, unless the last read failed.
        if (!m_Adodc2->lastRead() ||
            m_Adodc2->filter() != std::make_optional(std::make_pair(QStringLiteral("Group"), group)))
            filterByGroup(group);
    });
    connect(m_Command2, &QPushButton::clicked, this, &FrmCode::deleteExaminee);
    m_DataGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu lives for the length of exec, and its actions capture the code by value, so they
    // act on the examinee chosen when the menu opened.
    connect(m_DataGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("GridMenu"));
        QAction* exportAction = menu.addAction(QStringLiteral("خروجي گرفتن از آزمودني هاي نمايش داده شده ..."));
        exportAction->setObjectName(QStringLiteral("ExportShown"));
        connect(exportAction, &QAction::triggered, this, &FrmCode::exportShown);
        QAction* importAction = menu.addAction(QStringLiteral("ورود آزمودني ها از فايل CSV يا XLSX ..."));
        importAction->setObjectName(QStringLiteral("ImportFile"));
        connect(importAction, &QAction::triggered, this, &FrmCode::importFromFile);
        // The examinee of the row under the pointer, or of the current row.
        const QModelIndex under = m_DataGrid1->indexAt(at);
        // Below the last row indexAt is invalid and the current row is used; with no current row
        // either, row is -1, the code is empty and the three actions that need an examinee are
        // disabled.
        const int row = under.isValid() ? under.row() : m_DataGrid1->currentIndex().row();
        // A grid row can be used directly on m_Adodc2 because the model between them is an
        // identity proxy.
        const QString code = row >= 0 ? m_Adodc2->index(row, 0).data().toString() : QString();
        QAction* historyAction = menu.addAction(QStringLiteral("تاريخچه تغييرات اين آزمودني ..."));
        historyAction->setObjectName(QStringLiteral("ShowHistory"));
        historyAction->setEnabled(row >= 0);
        connect(historyAction, &QAction::triggered, this, [this, code] { showHistory(code); });
        QAction* tabletAction = menu.addAction(QStringLiteral("آزمون روي تبلت يا گوشي ..."));
        tabletAction->setObjectName(QStringLiteral("TabletSession"));
        tabletAction->setEnabled(row >= 0);
        connect(tabletAction, &QAction::triggered, this, [this, code] {
            // When no tablet module is handed back the action ends here.
            if (TabletWindows* tablets = Modules::tablets(this))
                tablets->openFor(this, code);
        });
        QAction* againAction = menu.addAction(QStringLiteral("آزمون دوباره ..."));
        againAction->setObjectName(QStringLiteral("TestAgain"));
        againAction->setEnabled(row >= 0);
        connect(againAction, &QAction::triggered, this, [this, code] { testAgain(code); });
        // A scroll area reports the menu point in viewport coordinates, which is what indexAt
        // above expects too; mapping it from the grid itself would shift the menu by the header.
        menu.exec(m_DataGrid1->viewport()->mapToGlobal(at));
    });
    connect(m_Command6, &QPushButton::clicked, this, &QWidget::close);
}

// Defined here, where ExamineeStore is a complete type, as the owning m_store needs in order to
// delete it.
FrmCode::~FrmCode() = default;

// Opens every source even when an earlier one fails, and gathers the failures so the user gets one
// message at the end instead of one box for each.
void FrmCode::openViews()
{
    m_Adodc1 = new TableView(DbFiles::Settings, QStringLiteral("Theme"), this);
    // The order of these columns is relied on elsewhere: column 0 is the code that the context
    // menu reads, and column 4 is VerifiedColumn.
    m_Adodc2 = new RowsModel(DbFiles::Examinees, Examinees,
                             {{QStringLiteral("Code"), QStringLiteral("کد")},
                              {QStringLiteral("FName"), QStringLiteral("نام")},
                              {QStringLiteral("LName"), QStringLiteral("نام خانوادگي")},
                              {QStringLiteral("Group"), QStringLiteral("گروه")},
                              {QStringLiteral("Code"), QStringLiteral("تاييد"), QStringLiteral("Verification"),
                               QStringLiteral("At")}},
                             this);
    m_firstNames = new DistinctValuesModel(DbFiles::Examinees, Examinees, QStringLiteral("FName"), this);
    m_lastNames = new DistinctValuesModel(DbFiles::Examinees, Examinees, QStringLiteral("LName"), this);
    m_store = std::make_unique<ExamineeStore>();

    QStringList failed;
    // The same message is kept once, since several views on one database can fail for the same
    // reason.
    auto note = [&failed](const Result& r) {
        if (!r && !failed.contains(r.message()))
            failed << r.message();
        return r.ok();
    };
    if (note(m_Adodc1->open()))
        Bind(m_Adodc1, m_Text1, QStringLiteral("TH"));
    // Must follow the binding, because the theme number is taken from the box. When the settings
    // did not open, the box is unbound and its text is passed as it stands.
    m_skin = ApplyTheme(this, m_Text1->text(), SkinTable::Eleven);

    // The grid shows every registered examinee from the start; rows further down are read as it scrolls.
    note(m_Adodc2->open());
    note(m_firstNames->open());
    note(m_lastNames->open());
    auto* shown = new ShownTextModel(m_DataGrid1);
    shown->setSourceModel(m_Adodc2);
    // Setting the model gives the grid a new selection model and gives the header its sections, so
    // the section sizes and the currentChanged connection have to come after it.
    m_DataGrid1->setModel(shown);
    m_DataGrid1->setItemDelegateForColumn(0, new CodeColumnDelegate(m_DataGrid1));
    QHeaderView* header = m_DataGrid1->horizontalHeader();
    m_DataGrid1->setItemDelegateForColumn(VerifiedColumn, new VerifiedColumnDelegate(m_DataGrid1));
    // The columns fill the grid's width; the group's one letter takes little, the day of verification,
    // last, what is left.
    header->setMinimumSectionSize(Px(450));
    header->resizeSection(0, Px(1050));
    header->resizeSection(1, Px(1350));
    header->resizeSection(2, Px(1650));
    header->resizeSection(3, Px(600));
    header->setSectionResizeMode(VerifiedColumn, QHeaderView::Stretch);
    connect(m_DataGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FrmCode::showCurrentId);
    // A model reset clears the current row without a currentChanged signal, so without this
    // connection the id of a row from the former filter would stay in m_Text2.
    connect(m_Adodc2, &QAbstractItemModel::modelReset, this, &FrmCode::showCurrentId);
    showCurrentId();
    const std::pair<QComboBox*, DistinctValuesModel*> names[] = {{m_DataCombo6, m_firstNames},
                                                                 {m_DataCombo1, m_lastNames}};
    for (const auto& [list, model] : names) {
        // Giving a combo box a model selects its first entry; blank then clears it, so that no
        // name looks like a filter in force.
        list->setModel(model);
        blank(list);
    }
    // A page that fails further down is told once the grid has finished its layout.
    auto report = [this](const QString& why) { StoreOk(this, Result::failure(why)); };
    // Queued because a read can fail in the middle of the grid's layout, and a message box opened
    // there would run its own event loop inside it.
    connect(m_Adodc2, &RowsModel::readFailed, this, report, Qt::QueuedConnection);
    connect(m_firstNames, &DistinctValuesModel::readFailed, this, report, Qt::QueuedConnection);
    connect(m_lastNames, &DistinctValuesModel::readFailed, this, report, Qt::QueuedConnection);

    note(m_store->open());
    if (!failed.isEmpty())
        Dialogs::message(this, failed.join(QLatin1Char('\n')), AppTitle, QMessageBox::Critical);
}

// With no current row the first row stands in for it, and a negative id, as for a missing row,
// leaves the box empty.
void FrmCode::showCurrentId()
{
    const QModelIndex current = m_DataGrid1->currentIndex();
    const qint64 id = m_Adodc2->rowId(current.isValid() ? current.row() : 0);
    m_Text2->setText(id < 0 ? QString() : QString::number(id));
}

// Clears both the chosen entry and typed text without setting a filter. The former flag is put
// back rather than set to false, so a call made while the flag is already up does not lower it for
// its caller.
void FrmCode::blank(QComboBox* list)
{
    const bool was = m_blanking;
    m_blanking = true;
    list->setCurrentIndex(-1);
    list->setEditText(QString());
    m_blanking = was;
}

// Replaces the grid's filter, so filters do not add up: a last name chosen after a group searches
// all groups.
void FrmCode::showFiltered(const QString& field, const QString& text)
{
    // A filter that cannot be read leaves the grid empty rather than showing the rows of another.
    StoreOk(this, m_Adodc2->setFilter(field, text));
}

// Blanking the group list changes its text and so calls filterByGroup, which returns at once
// because m_blanking is up; the name filter just set stays.
void FrmCode::filterByFirstName(const QString& name)
{
    showFiltered(QStringLiteral("FName"), name);
    blank(m_DataCombo1);
    blank(m_Combo3);
}

void FrmCode::filterByLastName(const QString& name)
{
    // The chosen list keeps its text while the others are cleared, so what is shown matches the
    // one filter in force.
    blank(m_DataCombo6);
    blank(m_Combo3);
    showFiltered(QStringLiteral("LName"), name);
}

void FrmCode::filterByGroup(const QString& group)
{
    // Without this check, blanking the group list after a name was chosen would come back here
    // with an empty group, clear the name lists and replace the name filter.
    if (m_blanking)
        return;
    blank(m_DataCombo6);
    blank(m_DataCombo1);
    showFiltered(QStringLiteral("Group"), group);
}

// Reads again without setting a filter. The group list is left alone because its entries are
// fixed.
void FrmCode::refreshList()
{
    StoreOk(this, m_Adodc2->refresh());
    // The lists are read again (an examinee may be gone), showing what they showed before.
    const std::pair<QComboBox*, DistinctValuesModel*> names[] = {{m_DataCombo6, m_firstNames},
                                                                 {m_DataCombo1, m_lastNames}};
    for (const auto& [list, model] : names) {
        // Taken before the refresh, since reading the model again can change what the box shows.
        const QString text = list->currentText();
        StoreOk(this, model->refresh());
        blank(list);
        // blank has already put the flag back, so it is raised again while the text is restored.
        const bool was = m_blanking;
        m_blanking = true;
        list->setEditText(text);
        m_blanking = was;
    }
}

// Checks the code before asking, then relies on remove to report whether the examinee was still
// there, as the row may go while the question is open.
void FrmCode::deleteExaminee()
{
    const QString code = m_Text5->text();
    if (code.isEmpty()) {
        ShowNotice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }
    // Matched literally, blanks and quotes included.
    const ResultOf<bool> registered = m_store->exists(code);
    if (!StoreOk(this, registered.result()))
        return;
    if (!registered.value()) {
        ShowNotice(this, QStringLiteral("فردي با اين کد وجود ندارد"));
        return;
    }
    const QMessageBox::StandardButton answer =
        Dialogs::message(this, QStringLiteral("آيا براي حذف کردن مطمئن هستيد؟"), AppTitle,
                         QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No);
    // Any answer but Yes deletes nothing; the list is still read again.
    if (answer != QMessageBox::Yes) {
        refreshList();
        return;
    }
    // The examinee's rows go together or not at all.
    const Result deleted = m_store->remove(code);
    if (deleted.is(FailureKind::NotFound)) {
        // Gone since the question was asked.
        ShowNotice(this, QStringLiteral("فردي با اين کد وجود ندارد"));
        refreshList();
        return;
    }
    if (!deleted) {
        // Nothing is gone: the code stays in the box for another try.
        Dialogs::message(
            this, QStringLiteral("آزمودني حذف نشد و هيچ بخشي از اطلاعات او پاک نشد.\n") + deleted.message(),
            AppTitle, QMessageBox::Critical);
        return;
    }
    ShowNotice(this, QStringLiteral("حذف با موفقيت انجام گرفت"));
    // The box is emptied after a success alone, and gets the focus so that the next code can be
    // typed at once.
    m_Text5->clear();
    m_Text5->setFocus();
    refreshList();
}

// The rows are read before the window is made, so a failed read opens nothing. The window is on
// the heap because show returns at once, and it has this window as its parent.
void FrmCode::showHistory(const QString& code)
{
    const ResultOf<QVector<AuditRecord>> rows = m_store->history(code);
    if (!StoreOk(this, rows.result()))
        return;
    auto* history = new FrmHistory(code, rows.value(), this);
    history->setWindowModality(Qt::WindowModal);
    history->show();
}

// Archives the current answers as a numbered test after asking. Nothing is changed before the Yes,
// and the count read first serves the question's wording alone.
void FrmCode::testAgain(const QString& code)
{
    const ResultOf<QVector<Administration>> earlier = m_store->administrations(code);
    if (!StoreOk(this, earlier.result()))
        return;
    // For the messages; the store is given the code as it was stored.
    const QString shownCode = LeftToRightPiece(code);
    const QMessageBox::StandardButton answer = Dialogs::message(
        this,
        QStringLiteral("پاسخ هاي کنوني آزمودني %1 به نام آزمون شماره %2 او بايگاني مي شود و همچنان خواندني مي ماند؛ "
                       "سپس پاسخنامه او براي آزمون تازه خالي مي شود. آيا ادامه مي دهيد؟")
            .arg(shownCode)
            .arg(earlier.value().size() + 1),
        AppTitle, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const ResultOf<int> archived = m_store->archiveAdministration(code);
    if (!archived) {
        Dialogs::message(this, QStringLiteral("آزمون آزمودني %1 بايگاني نشد و پاسخ هاي او دست نخورد.\n%2")
                                   .arg(shownCode, archived.message()),
                         AppTitle, QMessageBox::Warning);
        return;
    }
    // This number comes from the archiving itself, not from the count read before the question.
    ShowNotice(this, QStringLiteral("آزمون شماره %1 بايگاني شد؛ آزمون تازه آماده است").arg(archived.value()));
}

// Hands the filter to the export instead of the grid's rows, because the grid reads rows as it
// scrolls and may hold just the first of them.
void FrmCode::exportShown()
{
    RecordFiles* records = Modules::records(this);
    if (!records)
        return;
    // The grid's one filter, as the store names it.
    ExamineeFilter filter;
    // With no filter in the grid all fields stay unset. The field name is lowered first, so its
    // case in the model does not matter.
    if (const auto shown = m_Adodc2->filter()) {
        const QString field = shown->first.toLower();
        if (field == QLatin1String("fname"))
            filter.firstName = shown->second;
        else if (field == QLatin1String("lname"))
            filter.lastName = shown->second;
        else if (field == QLatin1String("group"))
            filter.group = shown->second;
    }
    FileDialogSetup setup;
    setup.title = QStringLiteral("خروجي گرفتن از آزمودني ها");
    setup.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    setup.fileName = QStringLiteral("Kelvra.csv");
    // Each type named for its readers: a CSV keeps every text exact, a workbook keeps codes as text.
    setup.filter = QStringLiteral("CSV for R, Python and SPSS (*.csv);;XLSX for Excel and LibreOffice (*.xlsx);;"
                                  "SPSS data file for SPSS, PSPP and R (*.sav)");
    setup.remember = QStringLiteral("exports");
    const QString path = Dialogs::saveFileName(this, setup);
    if (path.isEmpty())
        return;
    // The format follows the file name's ending, not the type picked in the dialog, so a name
    // without a known ending is turned down here.
    const std::optional<Export::Format> format = records->formatNamed(QFileInfo(path).suffix());
    if (!format) {
        Dialogs::message(this, QStringLiteral("نوع فايل را از ميان csv، xlsx و sav انتخاب کنيد."), AppTitle,
                         QMessageBox::Warning);
        return;
    }

    // Long exports show their progress and can be cancelled; the rest is over before a dialog would show.
    constexpr qint64 ShowProgressPast = 1000;
    std::unique_ptr<QProgressDialog> progress;
    // Returning false asks the export to stop. With 1000 rows no dialog is made; with 1001 it
    // appears at the first call.
    const auto onProgress = [&](const Export::ExportProgress& p) {
        if (p.total <= ShowProgressPast)
            return true;
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("در حال خروجي گرفتن از آزمودني ها ..."),
                                                         QStringLiteral("انصراف"), 0, int(p.total), this);
            progress->setObjectName(QStringLiteral("ExportProgress"));
            progress->setWindowTitle(AppTitle);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
        }
        // Redraws at each hundredth row and at the last: for 1050 rows at 100, 200 and so on to
        // 1000, then 1050. Handling events here is what lets a click on cancel be seen.
        if (p.done % 100 == 0 || p.done == p.total) {
            progress->setValue(int(p.done));
            QCoreApplication::processEvents();
        }
        return !progress->wasCanceled();
    };
    ExamineeStore store;
    const Export::ExportOutcome outcome = records->exportExaminees(store, *format, path, filter, onProgress);
    // The modal progress dialog goes before any message about the outcome appears.
    progress.reset();
    // A cancel and an empty selection are told apart from failures first; what remains is either
    // an error, shown by StoreOk, or a success with its row count.
    if (outcome.cancelled) {
        Dialogs::notice(this, QStringLiteral("خروجي گرفتن لغو شد؛ فايلي نوشته نشد"), 1000);
    } else if (outcome.nothingMatched) {
        Dialogs::notice(this, QStringLiteral("آزمودني اي براي خروجي گرفتن نيست"), 1000);
    } else if (StoreOk(this, outcome.result)) {
        Dialogs::notice(this, QStringLiteral("خروجي %1 آزمودني ذخيره شد").arg(outcome.rows), 1000);
    }
}

// Runs the import strictly first. If rows are refused, the user sees them in a report and may
// accept a second run over the same file that skips them.
void FrmCode::importFromFile()
{
    RecordFiles* records = Modules::records(this);
    if (!records)
        return;
    FileDialogSetup setup;
    setup.title = QStringLiteral("ورود آزمودني ها از فايل");
    setup.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    setup.filter = QStringLiteral("CSV or XLSX in the columns of Kelvra's export (*.csv *.xlsx);;CSV (*.csv);;"
                                  "XLSX (*.xlsx)");
    setup.remember = QStringLiteral("imports");
    const QString path = Dialogs::openFileName(this, setup);
    if (path.isEmpty())
        return;
    // Lowered so that "XLSX" and "xlsx" count as the same ending.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("xlsx")) {
        Dialogs::message(this, QStringLiteral("فايلي با پسوند csv يا xlsx انتخاب کنيد."), AppTitle,
                         QMessageBox::Warning);
        return;
    }
    const Import::InputFormat format = suffix == QLatin1String("xlsx") ? Import::InputFormat::Xlsx
                                                                        : Import::InputFormat::Csv;
    const bool sheetRows = format == Import::InputFormat::Xlsx;

    // A long file shows its progress, first while its rows are checked, then while they are written; a
    // cancel leaves nothing written.
    constexpr qint64 ShowProgressPast = 1000;
    // One run over the file. The progress dialog belongs to the run and is gone when it returns,
    // so the report and the second run start without it.
    const auto importing = [&](bool skipBad) {
        std::unique_ptr<QProgressDialog> progress;
        Import::ImportOptions options;
        options.skipBad = skipBad;
        options.onProgress = [&](const Import::ImportProgress& p) {
            // Once the dialog exists every call updates it, even if the count starts again from a
            // low number when writing begins.
            if (!progress && p.done <= ShowProgressPast)
                return true;
            if (!progress) {
                // A range of 0 to 0 shows a busy bar, used while rows are being checked.
                progress = std::make_unique<QProgressDialog>(QString(), QStringLiteral("انصراف"), 0, 0, this);
                progress->setObjectName(QStringLiteral("ImportProgress"));
                progress->setWindowTitle(AppTitle);
                progress->setWindowModality(Qt::WindowModal);
                progress->setMinimumDuration(0);
            }
            const QString label = p.writing ? QStringLiteral("در حال ثبت آزمودني ها ...")
                                            : QStringLiteral("در حال بررسي سطرهاي فايل ...");
            // The label differs at the first call and when checking turns to writing, so the range
            // is set once for each phase and not at every row.
            if (progress->labelText() != label) {
                progress->setLabelText(label);
                progress->setRange(0, p.writing ? int(p.total) : 0);
            }
            if (p.writing)
                progress->setValue(int(p.done));
            QCoreApplication::processEvents();
            return !progress->wasCanceled();
        };
        ExamineeStore store;
        return records->importFile(store, path, format, options);
    };

    Import::ImportOutcome outcome = importing(false);
    if (!outcome.cancelled && !outcome.refused.isEmpty()) {
        QSet<qint64> lines;
        for (const Import::Refusal& r : std::as_const(outcome.refused))
            lines.insert(r.line);
        const qint64 good = outcome.rows - lines.size();
        FrmImportReport report(outcome.refused, outcome.rows, good, sheetRows, this);
        // Accepting a report with no good rows ends here too, as a second run would have nothing
        // to import.
        if (report.exec() != QDialog::Accepted || good == 0)
            return;
        // The second outcome replaces the first, so the cancel and failure checks below cover
        // whichever run came last.
        outcome = importing(true);
    }
    if (outcome.cancelled) {
        Dialogs::notice(this, QStringLiteral("ورود از فايل لغو شد؛ آزمودني اي ثبت نشد"), 1000);
        return;
    }
    // An Invalid failure gets a sentence in front saying that no examinee was registered; other
    // failures keep their own wording.
    if (!outcome.result) {
        // A file that is not in the export's columns, or cannot be read: its reason as the import words it.
        StoreOk(this, outcome.result.is(FailureKind::Invalid)
                          ? outcome.result.reworded(QStringLiteral("اين فايل وارد نشد؛ آزمودني اي ثبت نشد.\n") +
                                                    outcome.result.message())
                          : outcome.result);
        return;
    }
    refreshList();
    Dialogs::notice(this, QStringLiteral("%1 آزمودني از فايل وارد شد").arg(outcome.imported), 1000);
}
