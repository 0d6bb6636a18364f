#include "FrmTest.h"

#include "Modules.h"
#include "TabletWindows.h"

#include "AnswerScale.h"
#include "Catalogue.h"
#include "ClassicNumber.h"
#include "Controls.h"
#include "Dialogs.h"
#include "DigitKeyFilter.h"
#include "ExamineeCode.h"
#include "ExamineeStore.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "ItemBank.h"
#include "Notice.h"
#include "Placement.h"
#include "TableView.h"
#include "TestRun.h"
#include "Theme.h"
#include "Version.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace {
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                    int height, double points)
{
    auto* b = MakeControl<QPushButton>(parent, name);
    b->setText(caption);
    b->setFont(Fonts::font(Fonts::Nazanin, points, true));
    // Enter belongs to the default button alone, whichever control has the focus.
    b->setAutoDefault(false);
    PlaceTwips(b, left, top, width, height);
    return b;
}

const QString TakenCode = QStringLiteral("فردديگري با اين کد ثبت شده");
const QString EmptyCode = QStringLiteral("کد آزمودني را وارد کنيد");
const QString NoSuchExaminee = QStringLiteral("فردي با اين مشخصات وجود ندارد");
const QString NoSecondHalf =
    QStringLiteral("رديف پاسخ هاي سؤال %1 تا %2 اين آزمودني در جدول %3 نيست؛ پاسخ اين سؤال ها جايي براي "
                   "ذخيره ندارد و آزمون اجرا نمي شود.")
        .arg(Questionnaire::SecondHalfFirst)
        .arg(Questionnaire::ItemCount)
        .arg(Questionnaire::SecondHalfTable);
} // namespace

FrmTest::FrmTest(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTest"));
    setWindowTitle(QStringLiteral("صفحه اجراي تست"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(Px(10215), Px(8775));

    m_SkinLabel3 = MakeControl<QLabel>(this, "SkinLabel3");
    PlaceTwips(m_SkinLabel3, 1200, 600, 7635, 1515);
    m_SkinLabel3->setFont(Fonts::font(Fonts::Titr, 20, true));
    m_SkinLabel3->setAlignment(Qt::AlignCenter);
    m_SkinLabel3->setWordWrap(true);
    m_SkinLabel3->setText(TestHeading());

    m_SkinLabel4 = MakeControl<QLabel>(this, "SkinLabel4");
    PlaceTwips(m_SkinLabel4, 600, 3000, 9075, 4095);
    m_SkinLabel4->setFont(Fonts::font(Fonts::Nazanin, 15, true));
    // Absolute: in a right-to-left window a plain AlignRight is mirrored to the left, and a wrapped line
    // would then end at the left margin.
    m_SkinLabel4->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    m_SkinLabel4->setWordWrap(true);
    m_SkinLabel4->setText(TestInstructions());

    buildExamineeFrame();

    m_SkinLbl5 = MakeControl<QLabel>(this, "SkinLbl5");
    PlaceTwips(m_SkinLbl5, 8400, 3360, 615, 615);
    m_SkinLbl5->setFont(Fonts::font(Fonts::Mitra, 17, true));
    m_SkinLbl5->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_SkinLbl5->setWordWrap(true);
    m_SkinLbl5->hide();

    m_Text6 = MakeControl<QLineEdit>(this, "Text6");
    PlaceTwips(m_Text6, 9120, 3420, 615, 495);
    m_Text6->setAlignment(Qt::AlignCenter);
    m_Text6->setFont(Fonts::font(Fonts::Nazanin, 15.75, true));
    m_Text6->setText(QStringLiteral("1"));
    m_Text6->hide();
    DigitKeyFilter::install(m_Text6);

    buildOptions();

    m_CmdBack = button(this, "CmdBack", QStringLiteral("قبلي"), 2295, 5445, 1455, 975, 16);
    m_CmdNext = button(this, "CmdNext", QStringLiteral("بعدي"), 6630, 5460, 1455, 975, 16);
    m_CmdNext->setDefault(true);
    m_CmdBack->hide();
    m_CmdNext->hide();
    m_Command1 = button(this, "Command1", QStringLiteral("شروع"), 4230, 7980, 975, 555, 13);
    m_Command5 = button(this, "Command5", QStringLiteral("ذخيره و خروج"), 4230, 7980, 1575, 555, 13);
    m_Command5->hide();

    m_Text12 = HiddenBox(this, "Text12");
    m_Text12->setMaxLength(1);
    m_Text2 = HiddenBox(this, "Text2");

    openViews();

    connect(m_Command1, &QPushButton::clicked, this, &FrmTest::start);
    connect(m_CmdNext, &QPushButton::clicked, this, [this] { step(1); });
    connect(m_CmdBack, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_Command5, &QPushButton::clicked, this, &FrmTest::saveAndExit);
    connect(m_Text6, &QLineEdit::textChanged, this, &FrmTest::numberChanged);

    load();
}

FrmTest::~FrmTest() = default;

void FrmTest::buildExamineeFrame()
{
    m_Frame1 = MakeControl<QFrame>(this, "Frame1");
    m_Frame1->setFrameShape(QFrame::Box);
    PlaceTwips(m_Frame1, 360, 480, 9495, 2115);
    m_Frame1->hide();

    struct Field
    {
        QLineEdit** box;
        const char* name;
        const char* label;
        int left, top, width, height;
    };
    const Field fields[] = {
        {&m_Text1, "Text1", " :کد", 8040, 180, 675, 435},
        {&m_Text3, "Text3", " :نام", 5880, 180, 1515, 435},
        {&m_Text4, "Text4", " :نام خانوادگي", 3000, 180, 1635, 435},
        {&m_Text10, "Text10", " :جنس", 1680, 180, 675, 435},
        {&m_Text5, "Text5", " :سن", 180, 180, 675, 435},
        {&m_Text11, "Text11", " :وضعيت تاهل", 7200, 900, 975, 435},
        {&m_Text7, "Text7", " :ميزان تحصيلات", 4260, 840, 1455, 435},
        {&m_Text8, "Text8", " :تاريخ", 2220, 840, 1455, 435},
        {&m_Text9, "Text9", " :ساعت", 120, 840, 1455, 435},
    };
    const QFont font = Fonts::font(Fonts::Nazanin, 11, true);
    QLineEdit* previous = nullptr;
    int index = 0;
    for (const Field& f : fields) {
        auto* box = MakeControl<QLineEdit>(m_Frame1, f.name);
        PlaceTwips(box, f.left, f.top, f.width, f.height);
        box->setFont(font);
        box->setAlignment(Qt::AlignCenter);
        *f.box = box;
        // Each label fills the room between its box and the next box to the right on the same line.
        int end = 9495 - 60;
        for (const Field& other : fields) {
            if ((other.top < 600) == (f.top < 600) && other.left > f.left)
                end = std::min(end, other.left - 30);
        }
        auto* label = MakeElement<QLabel>(m_Frame1, "Label1", index++);
        label->setText(QString::fromUtf8(f.label));
        label->setFont(font);
        // Beside its own box, at the left end of the room.
        label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        label->setBuddy(box);
        const int left = f.left + f.width + 30;
        PlaceTwips(label, left, f.top, end - left, f.height);
        if (previous)
            setTabOrder(previous, box);
        previous = box;
    }
    m_Text5->setMaxLength(3);
    DigitKeyFilter::install(m_Text5);
    // The examinee goes on answering on a tablet or phone: what he answered here is saved first.
    auto* tablet = MakeControl<QPushButton>(m_Frame1, "CmdTablet");
    tablet->setText(QStringLiteral("آزمون روي تبلت يا گوشي ..."));
    tablet->setFont(font);
    PlaceTwips(tablet, 120, 1500, 3300, 495);
    connect(tablet, &QPushButton::clicked, this, [this] {
        // Without the module the examinee stays here, told why.
        TabletWindows* tablets = Modules::tablets(this);
        if (!tablets)
            return;
        const QString code = m_code;
        QWidget* over = parentWidget();
        saveAndExit();
        if (result() == QDialog::Accepted)
            tablets->openFor(over, code);
    });
}

void FrmTest::buildOptions()
{
    m_Frame2 = MakeControl<QGroupBox>(this, "Frame2");
    PlaceTwips(m_Frame2, 3990, 4380, 2355, 3495);
    m_Frame2->setFont(Fonts::font(Fonts::Nazanin, 12, true));
    m_Frame2->setAlignment(Qt::AlignHCenter);
    m_Frame2->hide();
    m_options = new QButtonGroup(this);
    for (int i = 1; i <= OptionCount; ++i) {
        auto* option = MakeControl<QRadioButton>(m_Frame2, OptionName(i).toLatin1().constData());
        option->setText(OptionCaption(i));
        option->setFont(Fonts::font(Fonts::Nazanin, i == 4 ? 11.25 : 12, true));
        PlaceTwips(option, 30, 480 * i, 2475, 435);
        // The options reach past the frame's right edge, where the mark of a right-to-left option sits:
        // padded in, the mark stays inside the frame.
        option->setStyleSheet(
            QStringLiteral("QRadioButton { padding-right: %1px; }").arg(Px(30 + 2475 - 2355) + 2));
        m_options->addButton(option, i);
        m_Option[i - 1] = option;
    }
    // Only the examinee's own click is an answer; showing a stored answer selects without a click.
    connect(m_options, &QButtonGroup::idClicked, this, &FrmTest::optionClicked);
}

void FrmTest::openViews()
{
    m_Adodc1 = new TableView(DbFiles::Settings, QStringLiteral("Theme"), this);
    m_Adodc3 = new TableView(DbFiles::Examinees, QStringLiteral("IDE"), this);
    m_store = std::make_unique<ExamineeStore>();
    if (!StoreOk(this, TableView::openAll({m_Adodc1, m_Adodc3})))
        return;
    Bind(m_Adodc1, m_Text2, QStringLiteral("TH"));
    const std::pair<QLineEdit*, const char*> examinee[] = {
        {m_Text1, "Code"},    {m_Text3, "FName"},  {m_Text4, "LName"}, {m_Text10, "Jens"}, {m_Text5, "Sen"},
        {m_Text11, "Taahol"}, {m_Text7, "Tahsil"}, {m_Text8, "Date"},  {m_Text9, "Time"}};
    for (const auto& [box, field] : examinee)
        Bind(m_Adodc3, box, QLatin1String(field));
}

void FrmTest::load()
{
    MoveTwips(this, 2340, 765);
    m_skin = ApplyTheme(this, m_Text2->text(), SkinTable::Eleven);
    m_SkinLabel4->show();
    PlaceTwips(m_SkinLabel4, 600, 3000, 9075, 4095);
    m_SkinLabel3->show();
    PlaceTwips(m_SkinLabel3, 1200, 600, 7635, 1515);
    m_CmdNext->hide();
    m_CmdBack->hide();
}

bool FrmTest::runFromMain(QWidget* owner)
{
    if (!StoreOk(owner, m_Adodc3->refresh()))
        return false;
    const QString code =
        Dialogs::input(owner, QStringLiteral(" Plese Insert Code "), QStringLiteral("Enter Code "));
    if (code.isEmpty()) {
        ShowNotice(owner, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return false;
    }
    // No examinee can carry a code with control characters: it is not looked up.
    if (!IsAcceptableCode(code)) {
        ShowNotice(owner, NoSuchExaminee);
        return false;
    }
    // The examinee is known by his Answer row, not by his row of IDE.
    const ResultOf<ExamineeAnswers> answers = m_store->answers(code);
    if (!StoreOk(owner, answers.result()))
        return false;
    if (!answers.value().firstHalfStored) {
        ShowNotice(owner, NoSuchExaminee);
        return false;
    }
    if (!StoreOk(owner, m_Adodc3->setFilter(QStringLiteral("code"), code)))
        return false;
    // Answers to the second half would have nowhere to go.
    if (!answers.value().secondHalfStored) {
        Dialogs::message(owner, NoSecondHalf, AppTitle, QMessageBox::Warning);
        return false;
    }
    m_code = code;
    m_answers = answers.value();
    m_changes.clear();
    m_timing.reset();
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
    return true;
}

void FrmTest::resetAfterRun()
{
    // As a window loaded afresh: its views read again, with nothing pending and no examinee selected.
    for (TableView* v : {m_Adodc1, m_Adodc3}) {
        if (v->isOpen() && !StoreOk(parentWidget(), v->refresh()))
            break;
    }
    m_code.clear();
    m_answers = ExamineeAnswers();
    m_changes.clear();
    m_timing.reset();
    m_shownItem = 0;
    m_Text12->clear();
    clearOptions();
    m_Frame2->setTitle(QString());
    m_Frame2->hide();
    m_SkinLbl5->clear();
    PlaceTwips(m_SkinLbl5, 8400, 3360, 615, 615);
    m_Text6->hide();
    m_Command5->hide();
    load();

    m_SkinLabel4->show();
    m_Command1->show();
    m_CmdBack->hide();
    m_SkinLabel3->hide();
    m_CmdNext->hide();
    m_Frame1->show();
    m_SkinLbl5->show();
    m_Text6->setText(QStringLiteral("0"));
    // Where the focus of a window loaded afresh would be.
    m_Command1->setFocus();
}

void FrmTest::start()
{
    m_SkinLbl5->show();
    PlaceTwips(m_SkinLbl5, 480, 3360, 8535, 1455);
    m_SkinLabel3->hide();
    m_SkinLabel4->hide();
    m_Frame1->show();
    m_Frame2->show();
    m_Text6->show();
    m_SkinLbl5->show();
    m_CmdNext->show();
    m_Text6->setText(QStringLiteral("0"));
    m_CmdBack->show();
    m_Text1->setFocus();
    m_Command1->hide();
    m_Command5->show();
    m_Text6->setText(QStringLiteral("1"));
}

void FrmTest::numberChanged(const QString& text)
{
    const ItemMove move = MoveForNumberText(text);
    if (!move.notice.isEmpty())
        ShowNotice(this, move.notice);
    if (move.clearItemText)
        m_SkinLbl5->clear();
    // Setting the box moves again; this move is over.
    if (move.renumber > 0) {
        m_Text6->setText(QString::number(move.renumber));
        return;
    }
    if (move.item > 0)
        showItem(move.item);
    else
        m_timing.leave(); // parked: no item is on screen to be timed
}

void FrmTest::showItem(int n)
{
    const QString field = AnswerFieldOf(n);
    m_shownItem = n;
    m_timing.show(n);
    const QString stored = m_answers.at(n).text();
    m_Text12->setText(stored);
    // From the stored text itself: the holder keeps one character, and "12" must not read as "1".
    showStoredOnOptions(stored);
    m_Frame2->setTitle(field);
    m_SkinLbl5->setText(ItemText(n));
}

void FrmTest::showStoredOnOptions(const QString& stored)
{
    const int option = OptionForStored(stored);
    if (option == NoOption)
        clearOptions();
    else
        m_Option[option - 1]->setChecked(true);
}

void FrmTest::clearOptions()
{
    m_options->setExclusive(false);
    for (QRadioButton* o : m_Option)
        o->setChecked(false);
    m_options->setExclusive(true);
}

void FrmTest::optionClicked(int option)
{
    if (m_shownItem == 0)
        return;
    const StoredAnswer answer = StoredAnswer::rated(OptionValue(option));
    m_answers.set(m_shownItem, answer);
    m_changes.insert(m_shownItem, answer);
    m_timing.answered();
    m_Text12->setText(answer.text());
}

int FrmTest::currentNumber() const
{
    return static_cast<int>(std::trunc(ReadNumber(m_Text6->text())));
}

void FrmTest::step(int by)
{
    const int n = currentNumber();
    // A failed write keeps the item on screen with its answer pending, to be written by the next try.
    if (!StoreOk(this, commitAnswers()))
        return;
    m_Text6->setText(QString::number(n + by));
}

Result FrmTest::commitAnswers()
{
    // Both halves: an answer given before a typed move into the other half is written too, and with the
    // answers the time spent on them.
    const ItemTiming::Times spent = m_timing.take();
    const Result saved = m_store->saveAnswers(m_code, m_changes, nullptr, &spent);
    if (saved)
        m_changes.clear();
    else
        m_timing.giveBack(spent);
    return saved;
}

void FrmTest::saveAndExit()
{
    // The answer rows are found by code, so a changed code goes to all three rows or to none; the store
    // refuses an empty code and one that another examinee has.
    Result stored = Result::success();
    if (m_Adodc3->noCurrentRow() || !m_Adodc3->isDirty()) {
        stored = commitAnswers();
    } else {
        Particulars examinee, asRead;
        for (const ParticularField& field : ParticularFields) {
            examinee.*field.member = m_Adodc3->text(QLatin1String(field.name));
            asRead.*field.member = m_Adodc3->readText(QLatin1String(field.name));
        }
        stored = m_store->update(m_code, examinee, m_changes, &asRead);
        // Another workstation changed what this one would overwrite: said, and the stored row shown.
        if (stored.is(FailureKind::Stale)) {
            StoreOk(this, stored);
            StoreOk(this, m_Adodc3->setFilter(QStringLiteral("Code"), m_code));
            return;
        }
        if (stored.is(FailureKind::Invalid) || stored.is(FailureKind::Duplicate)) {
            ShowNotice(this, stored.is(FailureKind::Invalid) ? EmptyCode : TakenCode);
            m_Text1->setFocus();
            return;
        }
        if (stored) {
            m_changes.clear();
            m_code = examinee.Code;
            // The times go under the code the answers now have.
            stored = commitAnswers();
        }
    }
    if (!StoreOk(this, stored))
        return;
    StoreOk(this, m_Adodc3->refresh());
    accept();
}

void FrmTest::keyPressEvent(QKeyEvent* event)
{
    // Escape is save and exit while that button is shown, and never the close box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_Command5->isVisibleTo(this))
            m_Command5->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
