#include "FrmkLID.h"

#include "FrmCompare.h"

#include "Catalogue.h"
#include "ChartKit.h"
#include "Controls.h"
#include "Dialogs.h"
#include "ExamineeCode.h"
#include "ExamineeStore.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "Frm2.h"
#include "Frm3.h"
#include "Frm4.h"
#include "LogoPicture.h"
#include "Notice.h"
#include "Placement.h"
#include "QualitySettings.h"
#include "ReportPreview.h"
#include "ResponseQuality.h"
#include "SolarCalendar.h"
#include "TableView.h"
#include "Theme.h"
#include "Version.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

using namespace ChartKit;

namespace {
const QString Caption = QStringLiteral("کليد گذاري");
const QString CodePrompt = QStringLiteral(" Enter Number ");
const QString CodeTitle = QStringLiteral(" کد آزمودني را وارد کنيد");
const QString NoCode = QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد");
const QString NoSuchExaminee = QStringLiteral("فردي با اين مشخصات وجود ندارد");
const QString UnansweredTitle = QStringLiteral("پيام");
const QString Unanswered = QStringLiteral("شما به سوالات زير پاسخ نداده ايد");
// The registration's own rules for a code, kept when the code is changed here.
const QString EmptyCode = QStringLiteral("کد آزمودني را وارد کنيد");
const QString TakenCode = QStringLiteral("فردديگري با اين کد ثبت شده");

const QString CodeField = QStringLiteral("code");

// The response-quality line: its captions, what an empty index shows and the mark of one to review.
const QString QualityCaption = QStringLiteral("کيفيت پاسخ");
// In the order of Scoring::QualityIndex.
const QString QualityCaptions[Scoring::QualityIndexCount] = {
    QStringLiteral("پاسخ ها"),   QStringLiteral("بلندترين رشته"), QStringLiteral("پراکندگي"),
    QStringLiteral("زوج و فرد"), QStringLiteral("ميانه زمان"),    QStringLiteral("تند"),
};
const QString NoFigure = QStringLiteral("—");
const QString ToReview = QStringLiteral(" (بررسي)");
const QFont QualityFont()
{
    return Fonts::font(Fonts::Nazanin, 10, true);
}

// Text3(16) to Text3(24): the IDE field and the caption of each particular.
struct Particular
{
    int index;
    const char* field;
    QString caption;
};
const Particular ParticularBoxes[] = {
    {16, "Code", QStringLiteral(" :کد")},
    {17, "FName", QStringLiteral(" :نام")},
    {18, "LName", QStringLiteral(" :نام خانوادگي")},
    {19, "Jens", QStringLiteral(" :جنس")},
    {20, "Sen", QStringLiteral(" :سن")},
    {21, "Taahol", QStringLiteral(" :وضعيت تاهل")},
    {22, "Tahsil", QStringLiteral(" :ميزان تحصيلات")},
    {23, "Date", QStringLiteral(" :تاريخ")},
    {24, "Time", QStringLiteral(" :شغل")},
};
constexpr int FirstParticular = 16;
constexpr int LastParticular = 24;
constexpr int Adress = 25;
constexpr int ClinicName = 26;
constexpr int Group = 27;

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                    int height, bool enabled)
{
    auto* b = MakeControl<QPushButton>(parent, name);
    b->setText(caption);
    b->setFont(Fonts::font(Fonts::Nazanin, 12, true));
    b->setAutoDefault(false);
    b->setEnabled(enabled);
    PlaceTwips(b, left, top, width, height);
    return b;
}
} // namespace

FrmkLID::FrmkLID(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmkLID"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(Px(10035), Px(9195));

    // The scores frame overlaps the bottom edge of the particulars frame, which stays in front.
    m_Frame2 = MakeControl<QFrame>(this, "Frame2");
    m_Frame2->setFrameShape(QFrame::Box);
    PlaceTwips(m_Frame2, 240, 2100, 9495, 6735);
    m_Frame1 = MakeControl<QFrame>(this, "Frame1");
    m_Frame1->setFrameShape(QFrame::Box);
    PlaceTwips(m_Frame1, 240, 120, 9495, 2115);

    buildParticulars();
    buildScores();
    buildButtons();
    buildHiddenFields();
    openViews();
    bindViews();

    // Load: place and theme.
    MoveTwips(this, 2340, 765);
    m_skin = ApplyTheme(this, m_Text1->text(), SkinTable::Eleven);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_Command4, &QPushButton::click);
}

FrmkLID::~FrmkLID() = default;

void FrmkLID::buildParticulars()
{
    // Three rows of three, right to left; each caption to the right of its box.
    const QFont font = Fonts::font(Fonts::Nazanin, 12, true);
    constexpr int columnLefts[] = {6270, 3180, 90};
    constexpr int rowTops[] = {180, 645, 1110};
    int n = 0;
    for (const Particular& p : ParticularBoxes) {
        const int left = columnLefts[n % 3];
        const int top = rowTops[n / 3];
        auto* box = MakeElement<FittedLineEdit>(m_Frame1, "Text3", p.index);
        box->setFont(font);
        box->setAlignment(Right);
        PlaceTwips(box, left, top, 1650, 405);
        auto* caption = Label(m_Frame1, Element("lblCaption", p.index), p.caption, font, Left, left + 1680,
                              top, 1395, 405);
        Fit(caption);
        caption->setBuddy(box);
        m_Text3[p.index] = box;
        ++n;
    }
    m_Text3[20]->setMaxLength(3);
}

void FrmkLID::buildScores()
{
    const QFont scoreFont = Fonts::font(Fonts::Nazanin, 15.75, true);
    const QFont captionFont = Fonts::font(Fonts::Nazanin, 12, true);
    for (int k = 0; k < Scoring::ScaleCount; ++k) {
        const int n = k % 8;
        const int left = k < 8 ? 5940 : 660;
        const int top = 120 + 660 * n;
        auto* box = MakeElement<QLineEdit>(m_Frame2, "Text3", k);
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignCenter);
        box->setFont(scoreFont);
        Numeric(box);
        PlaceTwips(box, left, top, 555, 615);
        m_Text3[k] = box;

        // Each caption reads from its box.
        const int captionLeft = left + 555 + 90;
        const int captionWidth = k < 8 ? 9495 - captionLeft - 90 : 5940 - captionLeft - 120;
        auto* caption = Label(m_Frame2, Element("lblScale", k), Scoring::ScaleTable[k].caption.toString(),
                              captionFont, Left, captionLeft, top, captionWidth, 615);
        Fit(caption);
        caption->setBuddy(box);
    }
}

void FrmkLID::buildButtons()
{
    m_Command1 = button(m_Frame2, "Command1", QStringLiteral("انتخاب آزمودني"), 6660, 6075, 1485, 435, true);
    m_Command3 = button(m_Frame1, "Command3", QStringLiteral("ذخيره تغييرات"), 3840, 1500, 1515, 450, true);
    m_Command4 = button(m_Frame2, "Command4", QStringLiteral(" خروج"), 8340, 5805, 1035, 705, true);
    m_cmdprint2 =
        button(m_Frame2, "cmdprint2", QStringLiteral("نمرات طرحواره ها"), 4680, 6075, 1785, 435, false);
    m_Command2 = button(m_Frame2, "Command2", QStringLiteral("نمودار 1"), 3480, 6075, 960, 435, false);
    m_Cmdprof2 = button(m_Frame2, "Cmdprof2", QStringLiteral("نمودار 2"), 2295, 6075, 1005, 435, false);
    m_Command5 = button(m_Frame2, "Command5", QStringLiteral("نمودار 3"), 1125, 6075, 960, 435, false);
    m_Command6 = button(m_Frame2, "Command6", QStringLiteral("پرينت"), 270, 6075, 690, 435, false);
    m_Command7 = button(m_Frame2, "Command7", QStringLiteral("محاسبه"), 0, 0, 960, 435, false);
    // In the free band between the last row of scores and the buttons, clear of " خروج".
    m_qualityLine =
        Label(m_Frame2, QStringLiteral("lblQuality"), QString(), QualityFont(), Right, 90, 5430, 9315, 345);
    m_Command7->hide();

    // In the particulars frame, left of "ذخيره تغييرات" and under the third column of particulars.
    m_cmdCompare = button(m_Frame1, "cmdCompare", QStringLiteral("مقايسه ..."), 2220, 1500, 1515, 450, false);
    connect(m_cmdCompare, &QPushButton::clicked, this, &FrmkLID::openComparison);
    connect(m_Command1, &QPushButton::clicked, this, &FrmkLID::selectExaminee);
    connect(m_Command3, &QPushButton::clicked, this, &FrmkLID::saveChanges);
    connect(m_Command4, &QPushButton::clicked, this, &QWidget::close);
    connect(m_cmdprint2, &QPushButton::clicked, this, &FrmkLID::openItemListsReport);
    connect(m_Command2, &QPushButton::clicked, this, &FrmkLID::showChart1);
    connect(m_Cmdprof2, &QPushButton::clicked, this, &FrmkLID::showChart2);
    connect(m_Command5, &QPushButton::clicked, this, &FrmkLID::showChart3);
    connect(m_Command6, &QPushButton::clicked, this, &FrmkLID::openScoreReport);
}

void FrmkLID::buildHiddenFields()
{
    for (int i : {Adress, ClinicName, Group}) {
        m_Text3[i] = MakeElement<QLineEdit>(this, "Text3", i);
        m_Text3[i]->hide();
    }
    for (int item = 1; item <= Scoring::ItemCount; ++item) {
        m_Txt[item] = MakeElement<QLineEdit>(this, "Txt", item);
        m_Txt[item]->setReadOnly(true);
        m_Txt[item]->hide();
    }
    for (int n = 1; n <= Scoring::ScaleCount; ++n) {
        m_Tb56t[n] = MakeElement<QLineEdit>(this, "Tb56t", n);
        m_Tb56t[n]->setReadOnly(true);
        m_Tb56t[n]->hide();
        m_Tb56t2[n] = MakeElement<QLineEdit>(this, "Tb56t2", n);
        m_Tb56t2[n]->setReadOnly(true);
        m_Tb56t2[n]->hide();
    }
    m_Lblbedon = MakeControl<QLabel>(this, "Lblbedon");
    m_Lblbedon->setText(QStringLiteral("0"));
    m_Lblbedon->hide();
    m_Text5 = HiddenBox(this, "Text5");
    m_Text1 = HiddenBox(this, "Text1");
    m_Check1 = MakeControl<QCheckBox>(this, "Check1");
    m_Check1->hide();
    m_Image2 = MakeControl<QLabel>(this, "Image2");
    m_Image2->setScaledContents(true);
    m_Image2->hide();
}

void FrmkLID::openViews()
{
    m_Adodc1 = new TableView(DbFiles::Settings, QStringLiteral("Theme"), this);
    m_Adodc3 = new TableView(DbFiles::Examinees, QStringLiteral("IDE"), this);
    m_Adodc5 = new TableView(DbFiles::Display, QStringLiteral("Test"), this);
    m_store = std::make_unique<ExamineeStore>();
    StoreOk(this, TableView::openAll({m_Adodc1, m_Adodc3, m_Adodc5}));
}

void FrmkLID::bindViews()
{
    // A view that could not be opened has no fields to bind; its boxes stay empty.
    const auto bind = [](TableView* view, QLineEdit* box, const QString& field) {
        if (view->isOpen())
            Bind(view, box, field);
    };
    bind(m_Adodc1, m_Text1, QStringLiteral("TH"));
    bind(m_Adodc1, m_Text3[Adress], QStringLiteral("Adress"));
    bind(m_Adodc1, m_Text3[ClinicName], QStringLiteral("Name"));
    for (const Particular& p : ParticularBoxes)
        bind(m_Adodc3, m_Text3[p.index], QLatin1String(p.field));
    bind(m_Adodc3, m_Text3[Group], QStringLiteral("Group"));
    if (m_Adodc5->isOpen()) {
        Bind(m_Adodc5, m_Check1, QStringLiteral("ch1"));
        BindPicture(m_Adodc5, m_Image2, QStringLiteral("Establishment_Logo"));
    }

    // With no examinee row on display there is nothing the particulars could be stored in.
    const auto followRow = [this] {
        const bool none = m_Adodc3->noCurrentRow();
        for (int i = FirstParticular; i <= LastParticular; ++i)
            m_Text3[i]->setReadOnly(none);
        if (!m_Adodc3->isDirty())
            m_shownCode = m_Adodc3->text(QStringLiteral("Code"));
    };
    connect(m_Adodc3, &TableView::rowChanged, this, followRow);
    followRow();
}

Frm3* FrmkLID::chart2() const
{
    return m_chart2.data();
}

Frm4* FrmkLID::chart3() const
{
    return m_chart3.data();
}

void FrmkLID::selectExaminee()
{
    const QString code = Dialogs::input(this, CodePrompt, CodeTitle);
    if (code.isEmpty()) {
        ShowNotice(this, NoCode, 1000);
        return;
    }
    // No examinee can carry a code with control characters: it is not looked up.
    if (!IsAcceptableCode(code)) {
        notFound();
        return;
    }
    // The answer record is read first, so that a code without one leaves the examinee on display, his
    // rows and his scores, as they were.
    const ResultOf<ExamineeAnswers> read = m_store->answers(code);
    if (!StoreOk(this, read.result()))
        return;
    if (!read.value().firstHalfStored) {
        notFound();
        return;
    }
    if (!showExaminee(code))
        return;

    const ExamineeAnswers& answers = read.value();
    for (int item = 1; item <= Scoring::ItemCount; ++item)
        m_Txt[item]->setText(answers.at(item).text());
    m_sheet = Scoring::ScoreExaminee(answers);
    for (int k = 0; k < Scoring::ScaleCount; ++k) {
        m_Tb56t[k + 1]->setText(m_sheet.rated5[k]);
        m_Tb56t2[k + 1]->setText(m_sheet.rated6[k]);
    }
    m_Lblbedon->setText(QString::number(m_sheet.unansweredCount));
    showQuality(code, answers);

    if (!m_sheet.unanswered.isEmpty())
        Dialogs::message(this, Unanswered + QLatin1String("\n\n") + m_sheet.unanswered, UnansweredTitle,
                         QMessageBox::Warning);

    for (QPushButton* b : {m_Command6, m_Cmdprof2, m_Command5, m_cmdprint2})
        b->setEnabled(true);
    computeScores();
    const ResultOf<QVector<Administration>> earlier = m_store->administrations(code);
    m_cmdCompare->setEnabled(earlier && !earlier.value().isEmpty());
}

void FrmkLID::showQuality(const QString& code, const ExamineeAnswers& answers)
{
    // The clinic's thresholds and the items' times as stored now; what cannot be read is said, and the
    // indices go without it (the defaults, no times): a flag never stands in the way of the scores.
    const ResultOf<Scoring::ReviewThresholds> thresholds = QualitySettings::read(*m_store);
    m_thresholds = StoreOk(this, thresholds.result()) ? thresholds.value() : Scoring::DefaultReviewThresholds;
    const ResultOf<std::optional<Scoring::ItemSeconds>> times = QualitySettings::itemSeconds(*m_store, code);
    m_quality = Scoring::ResponseQuality(answers, StoreOk(this, times.result()) ? times.value() : std::nullopt);

    QStringList parts;
    for (const Scoring::ShownIndex& shown : Scoring::ShownIndices(m_quality, m_thresholds)) {
        const QString& caption = QualityCaptions[int(shown.which)];
        parts << caption + QLatin1Char(' ') + (shown.figure.isEmpty() ? NoFigure : shown.figure) +
                     (shown.review ? ToReview : QString());
    }
    m_qualityLine->setText(QualityCaption + QStringLiteral(":  ") + parts.join(QStringLiteral("  ،  ")));
    m_qualityLine->setFont(QualityFont());
    Fit(m_qualityLine);
}

bool FrmkLID::showExaminee(const QString& code)
{
    const Result shown = m_Adodc3->setFilter(CodeField, code);
    if (shown) {
        m_code = code;
        m_scoredCode = code;
        return true;
    }
    StoreOk(this, shown);
    // Back to what was on display, so that the particulars and the scores stay one examinee's; should
    // that fail as well, it is said too, and no row of another is left on display.
    showAgain();
    return false;
}

void FrmkLID::notFound()
{
    ShowNotice(this, NoSuchExaminee, 1000);
    // The particulars go back to the first rows, unfiltered, as at opening; the scores, the lists and
    // the buttons stay as the last selection left them.
    m_code.clear();
    StoreOk(this, m_Adodc3->refresh());
}

void FrmkLID::showAgain()
{
    StoreOk(this, m_code.isEmpty() ? m_Adodc3->refresh() : m_Adodc3->setFilter(CodeField, m_code));
}

void FrmkLID::computeScores()
{
    for (int k = 0; k < Scoring::ScaleCount; ++k)
        m_Text3[k]->setText(Scoring::RawScoreText(m_sheet.raw[k]));
    m_scored = true;
    m_Text5->setText(QStringLiteral("1"));
    m_Command2->setEnabled(true);
}

void FrmkLID::saveChanges()
{
    if (m_Adodc3->noCurrentRow() || !m_Adodc3->isDirty())
        return;
    const QString oldCode = m_shownCode;
    Particulars examinee, asRead;
    for (const ParticularField& field : ParticularFields) {
        examinee.*field.member = m_Adodc3->text(QLatin1String(field.name));
        asRead.*field.member = m_Adodc3->readText(QLatin1String(field.name));
    }
    // The code is the key of the examinee's three rows: the store changes it in all of them or in none,
    // and only to a code no other examinee has, as at registration.
    const Result stored = m_store->update(oldCode, examinee, {}, &asRead);
    // Another workstation changed what this one would overwrite: said, and the stored row shown.
    if (stored.is(FailureKind::Stale)) {
        StoreOk(this, stored);
        showAgain();
        return;
    }
    if (stored.is(FailureKind::Invalid)) {
        ShowNotice(this, EmptyCode, 1000);
        return;
    }
    if (stored.is(FailureKind::Duplicate)) {
        ShowNotice(this, TakenCode, 1000);
        return;
    }
    // On a failure the edits stay in the row on display, so nothing typed is lost.
    if (!StoreOk(this, stored))
        return;
    if (!m_code.isEmpty() && m_code == oldCode)
        m_code = examinee.Code;
    if (!m_scoredCode.isEmpty() && m_scoredCode == oldCode)
        m_scoredCode = examinee.Code;
    // The row as stored now; before any selection the first row is the one that was edited.
    showAgain();
}

Scoring::HandedSheet FrmkLID::handedSheet() const
{
    // The sheet as the last scoring computed it; the particulars and the clinic as the rows on display
    // hold them now.
    Scoring::HandedSheet sheet;
    sheet.scored = m_sheet;
    sheet.quality = m_quality;
    sheet.thresholds = m_thresholds;
    for (const ParticularField& field : ParticularFields)
        sheet.examinee.*field.member = m_Adodc3->text(QLatin1String(field.name));
    sheet.clinicName = m_Adodc1->text(QStringLiteral("Name"));
    sheet.clinicAddress = m_Adodc1->text(QStringLiteral("Adress"));
    return sheet;
}

void FrmkLID::showChart1()
{
    Frm2 chart(this);
    chart.setSheet(handedSheet());
    chart.exec();
}

void FrmkLID::showChart2()
{
    if (!m_chart2) {
        m_chart2 = new Frm3;
        connect(m_chart2, &ProfileSheet::closed, this, &FrmkLID::bringToFront);
    }
    handOver(m_chart2);
}

void FrmkLID::showChart3()
{
    if (!m_chart3) {
        m_chart3 = new Frm4;
        connect(m_chart3, &ProfileSheet::closed, this, &FrmkLID::bringToFront);
    }
    handOver(m_chart3);
}

void FrmkLID::handOver(ProfileSheet* chart)
{
    // Shown first, then written, as the chart expects.
    chart->show();
    chart->raise();
    chart->activateWindow();
    chart->setSheet(handedSheet());
}

void FrmkLID::bringToFront()
{
    raise();
    activateWindow();
}

void FrmkLID::openScoreReport()
{
    DataRPrint data;
    if (m_scored) {
        // One page for each of the examinee's Answer rows.
        const ResultOf<int> rows = m_store->answerRowCount(m_scoredCode);
        if (!StoreOk(this, rows.result()))
            return;
        data = ScoreReportOf(handedSheet(), rows.value());
        const ResultOf<std::optional<Verification>> mark = m_store->verification(m_scoredCode);
        if (!StoreOk(this, mark.result()))
            return;
        if (mark.value())
            data.verifiedOn = SolarDate(mark.value()->at.toLocalTime());
    }
    if (Reports::OpenScoreReport(this, m_scored, data)) {
        // Once per selection.
        m_scored = false;
        m_Text5->clear();
        m_Command6->setEnabled(false);
    }
}

void FrmkLID::openItemListsReport()
{
    // One page for each row of the clinic's settings.
    const ResultOf<int> rows = m_Adodc1->recordCount();
    if (!StoreOk(this, rows.result()))
        return;
    const DR2 data = ItemListsOf(handedSheet(), rows.value(),
                                 m_Adodc5->value(QStringLiteral("Establishment_Logo")).toByteArray(),
                                 LogoFlagSet(m_Adodc5->value(QStringLiteral("ch1"))));
    if (Reports::OpenItemListsReport(this, data)) {
        // The window may be resized from now on.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void FrmkLID::openComparison()
{
    auto* window = new FrmCompare(m_scoredCode, m_Adodc1->text(QStringLiteral("Name")), this);
    if (!window->ready()) {
        delete window;
        return;
    }
    window->show();
}
