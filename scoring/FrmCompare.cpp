/*
 * Shows two administrations of one examinee side by side with the change on each scale. The
 * constructor reads the examinee, the current answers and the entered norms through m_store and
 * stops at the first failure, leaving m_ready false. compare() then reads the chosen earlier
 * answers, and showSheet() fills the table, the notes and an open chart. The clinic's statistics
 * may arrive later through clinicArrived(), which compares again; until then the index columns are
 * blank and the chart and print buttons disabled. The chart and the report are made from m_sheet,
 * which keeps what the table last showed.
 */
#include "FrmCompare.h"

#include "ChartKit.h"
#include "ClinicNorms.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "Fonts.h"
#include "FrmCompareChart.h"
#include "ReportData.h"
#include "ReportPreview.h"
#include "Version.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextOption>

using namespace ChartKit;

namespace {
const QString Caption = QStringLiteral("مقايسه دو اجرا");
const QString NoEarlier = QStringLiteral("اين آزمودني اجراي پيشيني ندارد.");
const QString ClinicWorking =
    QStringLiteral("انحراف معيار و پايايي هر مقياس از داده هاي کلينيک در حال محاسبه است؛ ستون RCI پس از آن پر مي شود.");
const QString ClinicUnread =
    QStringLiteral("داده هاي کلينيک خوانده نشد؛ RCI بدون انحراف معيار و پايايي نشان داده نمي شود.");
// The administration's mode as the list names it.
QString modeText(const QString& mode)
{
    if (mode == AdministrationMode::Screen)
        return QStringLiteral("روي صفحه");
    if (mode == AdministrationMode::Sheet)
        return QStringLiteral("پاسخنامه");
    if (mode == AdministrationMode::Tablet)
        return QStringLiteral("تبلت");
    if (mode == AdministrationMode::Imported)
        return QStringLiteral("از فايل");
    // A mode not listed above is shown as it is stored instead of being dropped.
    return mode;
}

// Number, then date, then mode in brackets; an empty date or mode is left out together with its
// punctuation. The result also names the earlier profile in the sheet, since compare() passes on
// the list's current text.
QString administrationName(const Administration& a)
{
    QString name = QStringLiteral("اجراي %1").arg(a.number);
    if (!a.date.isEmpty())
        name += QStringLiteral("، ") + a.date;
    if (!a.mode.isEmpty())
        name += QStringLiteral(" (") + modeText(a.mode) + QLatin1Char(')');
    return name;
}

// A figure column's cells are drawn left to right, so a sign stays before its digits whatever the
// direction the painter takes from the program.
class FigureDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in two steps: the style draws the cell with its text emptied, then the text is drawn
    // over it with the direction forced. The text has to be copied before it is cleared, or
    // nothing would be left to draw.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString shown = o.text;
        o.text.clear();
        // An option may come without a widget; the application's style is used then.
        QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        painter->save();
        painter->setFont(o.font);
        // initStyleOption has already put an item's own foreground, if it has one, into this
        // palette entry.
        painter->setPen(o.palette.color(QPalette::Text));
        painter->drawText(o.rect, Qt::AlignCenter | Qt::TextForceLeftToRight, shown);
        painter->restore();
    }
};

// Column widths of the table in twips, right to left as CompareHeadings names them.
constexpr int ColumnTwips[CompareColumnCount] = {3150, 1050, 1050, 900, 900, 1950, 1700};
} // namespace

FrmCompare::FrmCompare(const QString& code, const QString& clinicName, QWidget* parent)
    : QWidget(parent, Qt::Window), m_code(code), m_clinicName(clinicName),
      m_store(std::make_unique<ExamineeStore>())
{
    setObjectName(QStringLiteral("FrmCompare"));
    // Closing the window destroys it, so a plain pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(Px(11400), Px(8760));
    // The controls come first because the steps below fill them. A return at one of the checks
    // leaves the window built but without a comparison.
    build();

    const ResultOf<Particulars> examinee = m_store->find(code);
    if (!StoreOk(this, examinee.result()))
        return;
    m_examinee = examinee.value();
    const ResultOf<QVector<Administration>> earlier = m_store->administrations(code);
    if (!StoreOk(this, earlier.result()))
        return;
    // With nothing to compare against, m_ready stays false, and ready() tells the caller so.
    if (earlier.value().isEmpty()) {
        Dialogs::message(this, NoEarlier, AppTitle, QMessageBox::Information);
        return;
    }
    const ResultOf<ExamineeAnswers> current = m_store->answers(code);
    if (!StoreOk(this, current.result()))
        return;
    m_current = current.value();

    // The clinician's values; the clinic's figures follow, at once where they are kept.
    const ResultOf<Scoring::EnteredNorms> entered = ClinicNorms::entered(*m_store);
    if (!StoreOk(this, entered.result()))
        return;
    m_entered = entered.value();

    // The latest earlier administration first, and chosen.
    const QVector<Administration>& list = earlier.value();
    // Walks the list backwards and adds to m_numbers in step with the combo box, so that a row's
    // index finds its administration number. With 1, 2 and 3 archived in that order, row 0 is
    // number 3.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        m_earlier->addItem(administrationName(*it));
        m_numbers << it->number;
    }
    // The current answers count as the one after the last archived: with 1 to 3 archived they are
    // number 4.
    m_currentName = QStringLiteral("اجراي %1").arg(list.last().number + 1);
    m_currentLine->setText(QStringLiteral("اجراي کنوني: ") + m_currentName);
    m_examineeLine->setText(QStringLiteral("آزمودني: ") +
                            IsolateLeftToRight(m_examinee.FName + QLatin1Char(' ') + m_examinee.LName) +
                            QStringLiteral("، کد ") + IsolateLeftToRight(m_examinee.Code));
    m_ready = true;
    // Connected only now that the list is filled: adding the first item makes it current, which
    // would otherwise start a comparison before the set-up is complete.
    connect(m_earlier, &QComboBox::currentIndexChanged, this, &FrmCompare::compare);
    // Worked out anew after any write, the clinic's figures take a while over a large clinic: the window
    // shows the scores meanwhile and fills in the index when they arrive.
    if (!ClinicNorms::whenReady(this, [this](const ResultOf<Scoring::ClinicStatistics>& clinic) {
            // clinicArrived() compares by itself, so the compare() below is for a false return,
            // when the scores are shown without the index.
            clinicArrived(clinic);
        }))
        compare();
}

void FrmCompare::clinicArrived(const ResultOf<Scoring::ClinicStatistics>& clinic)
{
    // A failed read still leads to a comparison: raw scores and changes appear, with the
    // ClinicUnread notice in place of the sources. The buttons stay disabled, as m_clinicKnown
    // remains false.
    if (!StoreOk(this, clinic.result())) {
        m_clinicFailed = true;
        compare();
        return;
    }
    // m_entered was read before whenReady() was called, so it is at hand here. m_clinicKnown has
    // to be set before compare(), because showSheet() blanks the index without it.
    m_norms = Scoring::ChooseNorms(clinic.value(), m_entered);
    m_clinicKnown = true;
    compare();
}

// Defined here, where ExamineeStore is a complete type, as the unique_ptr member needs for
// deleting it.
FrmCompare::~FrmCompare() = default;

void FrmCompare::build()
{
    const QFont font = Fonts::font(Fonts::Nazanin, 11, true);
    const QFont small = Fonts::font(Fonts::Tahoma, 8.25);
    m_examineeLine = Label(this, QStringLiteral("lblExaminee"), QString(),
                           Fonts::font(Fonts::Nazanin, 12, true), Right, 240, 90, 10920, 420);
    auto* earlierCaption = Label(this, QStringLiteral("lblEarlier"), QStringLiteral("اجراي پيشين:"), font,
                                 Right, 9780, 600, 1380, 405);
    m_earlier = MakeControl<QComboBox>(this, "cboEarlier");
    m_earlier->setFont(font);
    PlaceTwips(m_earlier, 5820, 600, 3900, 405);
    earlierCaption->setBuddy(m_earlier);
    m_currentLine = Label(this, QStringLiteral("lblCurrent"), QString(), font, Right, 240, 600, 5400, 405);

    m_table = MakeControl<QTableWidget>(this, "grdCompare");
    m_table->setRowCount(Questionnaire::ScaleCount);
    m_table->setColumnCount(CompareColumnCount);
    QStringList headings;
    for (const QString& h : CompareHeadings())
        headings << h;
    m_table->setHorizontalHeaderLabels(headings);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setFont(small);
    m_table->horizontalHeader()->setFont(Fonts::font(Fonts::Tahoma, 8.25, true));
    m_table->verticalHeader()->setDefaultSectionSize(Px(315));
    m_table->horizontalHeader()->setFixedHeight(Px(360));
    // Without scroll bars all 16 rows have to fit: the height set below is 360 + 315 * 16 + 60 =
    // 5460, so the table ends at y 6570, above the sources at 6660.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The widths in ColumnTwips add up to 10700 of the table's 10920 twips; the last column takes
    // up the rest.
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < CompareColumnCount; ++c)
        m_table->setColumnWidth(c, Px(ColumnTwips[c]));
    auto* figures = new FigureDelegate(m_table);
    // Columns 1 to 4 are the two raw scores, the change and the index. The mark in column 5 is
    // text and keeps the default drawing.
    for (int c = 1; c <= 4; ++c)
        m_table->setItemDelegateForColumn(c, figures);
    PlaceTwips(m_table, 240, 1110, 10920, 360 + 315 * Questionnaire::ScaleCount + 60);

    m_sources = MakeControl<QLabel>(this, "lblSources");
    m_sources->setFont(small);
    m_sources->setWordWrap(true);
    m_sources->setAlignment(Right | Qt::AlignTop);
    PlaceTwips(m_sources, 240, 6660, 10920, 420);
    // One line for each scale without an index; scrolls when there are more than it shows.
    m_notes = MakeControl<QPlainTextEdit>(this, "txtNotes");
    m_notes->setFont(small);
    m_notes->setReadOnly(true);
    m_notes->setFrameShape(QFrame::NoFrame);
    // Lets the window's background show through, so the notes look like a label.
    m_notes->viewport()->setAutoFillBackground(false);
    QTextOption rightToLeft = m_notes->document()->defaultTextOption();
    rightToLeft.setTextDirection(Qt::RightToLeft);
    // AlignAbsolute keeps "right" on the right-hand side; without it Qt mirrors the alignment for
    // right-to-left text.
    rightToLeft.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_notes->document()->setDefaultTextOption(rightToLeft);
    PlaceTwips(m_notes, 240, 7110, 10920, 900);

    const auto button = [&](const char* name, const QString& text, int left, int width) {
        auto* b = MakeControl<QPushButton>(this, name);
        b->setText(text);
        b->setFont(font);
        b->setAutoDefault(false);
        PlaceTwips(b, left, 8130, width, 450);
        return b;
    };
    m_chartButton = button("cmdChart", QStringLiteral("نمودار مقايسه"), 8160, 1500);
    m_printButton = button("cmdPrint", QStringLiteral("پرينت مقايسه"), 6480, 1500);
    m_exitButton = button("cmdExit", QStringLiteral("خروج"), 240, 1050);
    // Stay disabled until showSheet() runs with the clinic's figures known.
    for (QPushButton* b : {m_chartButton, m_printButton})
        b->setEnabled(false);
    connect(m_chartButton, &QPushButton::clicked, this, &FrmCompare::showChart);
    connect(m_printButton, &QPushButton::clicked, this, &FrmCompare::openReport);
    connect(m_exitButton, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_exitButton, &QPushButton::click);
}

FrmCompareChart* FrmCompare::chart() const
{
    return m_chart.data();
}

void FrmCompare::chooseEarlier(int number)
{
    // An unknown number gives -1 and changes nothing. Otherwise the combo box's signal runs
    // compare(), unless that row is already the current one.
    const int index = int(m_numbers.indexOf(number));
    if (index >= 0)
        m_earlier->setCurrentIndex(index);
}

void FrmCompare::compare()
{
    const int index = m_earlier->currentIndex();
    // The index is -1 while the list is empty.
    if (index < 0 || index >= m_numbers.size())
        return;
    // Read from the store at each comparison; a failed read leaves the table and m_sheet as they
    // were.
    const ResultOf<ExamineeAnswers> earlier = m_store->administrationAnswers(m_code, m_numbers[index]);
    if (!StoreOk(this, earlier.result()))
        return;
    // Until the clinic's figures arrive m_norms is still as constructed, and showSheet() discards
    // the parts of the result that depend on it.
    const Scoring::Comparison c = Scoring::CompareAdministrations(earlier.value(), m_current, m_norms);
    showSheet(Scoring::ComparisonSheetOf(c, m_norms, m_earlier->currentText(), m_currentName));
}

// Takes its own copy, because it may blank parts of it before keeping it.
void FrmCompare::showSheet(Scoring::ComparisonSheet sheet)
{
    if (!m_clinicKnown) {
        // The raw scores and the change now; the index and where SD and r came from once they are known.
        for (Scoring::ComparisonRow& r : sheet.rows) {
            r.rci.clear();
            r.mark.clear();
            r.source.clear();
            r.chartMark = Scoring::ChangeMark::NotReliable;
        }
        sheet.notes.clear();
        sheet.sources = m_clinicFailed ? ClinicUnread : ClinicWorking;
    }
    // Kept after the blanking, so the chart and the report cannot show an index that the table
    // withholds.
    m_sheet = sheet;
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        const Scoring::ComparisonRow& r = sheet.rows[k];
        const QString cells[CompareColumnCount] = {r.caption, r.earlier, r.current, r.change,
                                                   r.rci,     r.mark,    r.source};
        for (int c = 0; c < CompareColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(c == 0 ? Right : Qt::Alignment(Qt::AlignCenter));
            // The colour follows chartMark, not the cell's text, and uses the same red and green
            // as the chart.
            if (c == 5 && r.chartMark == Scoring::ChangeMark::ReliableIncrease)
                item->setForeground(QColor(0xc0, 0x1c, 0x28));
            else if (c == 5 && r.chartMark == Scoring::ChangeMark::ReliableDecrease)
                item->setForeground(QColor(0x1b, 0x7f, 0x3b));
            // The table owns its items and deletes the one it replaces, so repeated comparisons do
            // not pile them up.
            m_table->setItem(k, c, item);
        }
    }
    m_sources->setText(sheet.sources);
    m_notes->setPlainText(sheet.notes.join(QLatin1Char('\n')));
    for (QPushButton* b : {m_chartButton, m_printButton})
        b->setEnabled(m_clinicKnown);
    // A chart already open follows the new choice.
    if (m_chart)
        m_chart->setSheet(m_sheet, m_examinee.FName + QLatin1Char(' ') + m_examinee.LName);
}

void FrmCompare::showChart()
{
    // There is one chart at a time. It deletes itself on closing, which turns the QPointer null,
    // and the next call makes a new one.
    if (!m_chart)
        m_chart = new FrmCompareChart(this);
    m_chart->setSheet(m_sheet, (m_examinee.FName + QLatin1Char(' ') + m_examinee.LName).simplified());
    m_chart->show();
    // Brings forward a chart that is already open behind other windows.
    m_chart->raise();
    m_chart->activateWindow();
}

void FrmCompare::openReport()
{
    // Uses the comparison last shown and reads nothing anew from the store.
    Reports::OpenComparisonReport(this, ComparisonReportOf(m_sheet, m_examinee, m_clinicName));
}
