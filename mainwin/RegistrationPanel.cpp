/*
 * Registers a new examinee from a form whose boxes are bound to a pending row of the examinee
 * table. Opening the panel makes the controls and views if needed, starts the pending row, then
 * fills in the date and a proposed code. One view holds that pending row, while a second one on
 * the same table is moved and filtered to find a free code. Saving reads the particulars back from
 * the pending row and has ExamineeStore write them; the view itself never commits. The store lives
 * as long as the panel, because a commit left without an answer must be settled by a later save.
 */
#include "RegistrationPanel.h"

#include "Catalogue.h"
#include "CodeProposal.h"
#include "Controls.h"
#include "Dialogs.h"
#include "DigitKeyFilter.h"
#include "ExamineeStore.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "Notice.h"
#include "Registration.h"
#include "Placement.h"
#include "SolarCalendar.h"
#include "TableView.h"
#include "Version.h"

#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

RegistrationPanel::RegistrationPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame10"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    hide();
}

// Defaulted here and not in the header, where ExamineeStore is only declared: unique_ptr needs the
// complete type to delete it.
RegistrationPanel::~RegistrationPanel() = default;

void RegistrationPanel::build()
{
    // Built when first opened: the panel is hidden until then, and its fonts and views would only
    // delay the main window's start.
    if (m_Command8)
        return;
    const QFont entry = Fonts::font(Fonts::Arial, 12, true);

    // Two columns of label and entry, read right to left: the right column first.
    struct Row
    {
        const char* label;
        const char* labelText;
        QWidget* field;
    };
    // The fields are made before the table below, which copies their pointers; creation order does
    // not matter, as tab order is set from the table.
    m_Text11 = MakeControl<QLineEdit>(this, "Text11");
    m_Text6 = MakeControl<QLineEdit>(this, "Text6");
    m_Text4 = MakeControl<QLineEdit>(this, "Text4");
    m_Text5 = MakeControl<QLineEdit>(this, "Text5");
    m_Combo1 = MakeControl<QComboBox>(this, "Combo1");
    m_Text8 = MakeControl<QLineEdit>(this, "Text8");
    m_Text9 = MakeControl<QLineEdit>(this, "Text9");
    m_Combo2 = MakeControl<QComboBox>(this, "Combo2");
    m_Combo3 = MakeControl<QComboBox>(this, "Combo3");
    m_Text7 = MakeControl<QLineEdit>(this, "Text7");
    const Row rows[] = {
        {"Label10_0", " :کد", m_Text11},          {"Label10_1", " :نام", m_Text6},
        {"Label10_2", " :نام خانوادگي", m_Text4}, {"Label10_3", " :سن", m_Text5},
        {"Label10_4", " :تاهل", m_Combo1},        {"Label10_5", " :تاريخ", m_Text8},
        {"Label10_6", " :شغل", m_Text9},          {"Label10_7", " :جنس", m_Combo2},
        {"Label10_8", " :گروه", m_Combo3},        {"Label10_9", " :تحصيلات", m_Text7},
    };
    for (int i = 0; i < 10; ++i) {
        // The first five rows form the right column, the rest the left. Row 7, for example, is on
        // the left at 150 + 2 * 450 = 1050.
        const int right = i < 5;
        const int top = 150 + (i % 5) * 450;
        auto* label = MakeControl<QLabel>(this, rows[i].label);
        label->setText(QString::fromUtf8(rows[i].labelText));
        label->setFont(entry);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(rows[i].field);
        PlaceTwips(label, right ? 4905 : 1755, top, 1710, 390);
        rows[i].field->setFont(entry);
        PlaceTwips(rows[i].field, right ? 3285 : 135, top, 1590, 390);
        if (i > 0)
            setTabOrder(rows[i - 1].field, rows[i].field);
    }
    // Two characters at most, so the greatest age that fits is 99.
    m_Text5->setMaxLength(2);
    DigitKeyFilter::install(m_Text5);

    m_Combo1->addItems(RegistrationChoices::Marital);
    m_Combo1->setToolTip(QStringLiteral("وضعيت تأهل خود را مشخص کنيد"));
    m_Combo2->addItems(RegistrationChoices::Sex);
    m_Combo2->setToolTip(QStringLiteral("جنسيت را انتخاب كنيد"));
    m_Combo3->addItems(RegistrationChoices::Groups);

    // The lists are not bound themselves; Text15 to Text17 carry their choices into the row.
    // Textauto and Text13 show the lookup view's current row.
    m_Text15 = HiddenBox(this, "Text15");
    m_Text16 = HiddenBox(this, "Text16");
    m_Text17 = HiddenBox(this, "Text17");
    m_Textauto = HiddenBox(this, "Textauto");
    m_Text13 = HiddenBox(this, "Text13");
    // A choice goes into the hidden field at once; the save copies all three again.
    const std::pair<QComboBox*, QLineEdit*> lists[] = {
        {m_Combo1, m_Text15}, {m_Combo2, m_Text16}, {m_Combo3, m_Text17}};
    for (const auto& [list, field] : lists) {
        // Filling an empty combo box selects its first entry. Clearing that keeps an untouched
        // list from passing as a choice.
        list->setCurrentIndex(-1);
        connect(list, &QComboBox::currentTextChanged, field, &QLineEdit::setText);
    }

    m_Command8 = MakeControl<QPushButton>(this, "Command8");
    m_Command8->setText(QStringLiteral("ذخيره"));
    m_Command8->setFont(entry);
    PlaceTwips(m_Command8, 3285, 2400, 1590, 420);
    m_Command10 = MakeControl<QPushButton>(this, "Command10");
    m_Command10->setText(QStringLiteral("انصراف"));
    m_Command10->setFont(entry);
    PlaceTwips(m_Command10, 1545, 2400, 1590, 420);
    setTabOrder(m_Text7, m_Command8);
    setTabOrder(m_Command8, m_Command10);
    connect(m_Command8, &QPushButton::clicked, this, &RegistrationPanel::save);
    connect(m_Command10, &QPushButton::clicked, this, &RegistrationPanel::cancel);
    // Two views on one table: filtering the second for a free code leaves the pending row in the
    // first alone.
    m_Adodc2 = new TableView(DbFiles::Examinees, QStringLiteral("IDE"), this);
    m_Adodc5 = new TableView(DbFiles::Examinees, QStringLiteral("IDE"), this);
    m_store = std::make_unique<ExamineeStore>();
}

bool RegistrationPanel::openViews()
{
    // The views are opened only in this method, so finding both open means an earlier call already
    // got past the binding below.
    const std::initializer_list<TableView*> views{m_Adodc2, m_Adodc5};
    if (std::all_of(views.begin(), views.end(), [](TableView* v) { return v->isOpen(); }))
        return true;
    // Views that could not open (the file busy, say) are opened again the next time the panel opens.
    for (TableView* v : views) {
        // When the second view fails, the first stays open and the next call tries only the one
        // still closed.
        if (!v->isOpen() && !StoreOk(parentWidget(), v->open()))
            return false;
    }
    // Views reopened after closeViews come through here again; the flag keeps the boxes from being
    // bound twice.
    if (m_bound)
        return true;
    m_bound = true;
    Bind(m_Adodc2, m_Text11, QStringLiteral("Code"));
    Bind(m_Adodc2, m_Text6, QStringLiteral("FName"));
    Bind(m_Adodc2, m_Text4, QStringLiteral("LName"));
    Bind(m_Adodc2, m_Text5, QStringLiteral("Sen"));
    Bind(m_Adodc2, m_Text7, QStringLiteral("Tahsil"));
    Bind(m_Adodc2, m_Text8, QStringLiteral("Date"));
    Bind(m_Adodc2, m_Text9, QStringLiteral("Time"));
    Bind(m_Adodc2, m_Text15, QStringLiteral("Taahol"));
    Bind(m_Adodc2, m_Text16, QStringLiteral("Jens"));
    Bind(m_Adodc2, m_Text17, QStringLiteral("Group"));
    Bind(m_Adodc5, m_Textauto, QStringLiteral("Code"));
    Bind(m_Adodc5, m_Text13, QStringLiteral("FName"));
    return true;
}

bool RegistrationPanel::openPanel()
{
    build();
    if (!openViews())
        return false;
    PlaceTwips(this, 1500, 780, 6675, 2895);
    show();
    // The row is added before the date and code are set, since those boxes are bound and their
    // text belongs to the new row.
    m_Adodc2->addNew();
    m_Text8->setText(SolarDate(QDate::currentDate(), 0));
    m_Text6->setFocus();
    // An error here closes the panel again, so the user is not left with a form whose code could
    // not be checked.
    if (!proposeNextCode()) {
        closePanel();
        return false;
    }
    return true;
}

void RegistrationPanel::closePanel()
{
    hide();
    // Nothing can be pending if the panel was never built or its view is not open, so hiding is
    // enough.
    if (!m_Adodc2 || !m_Adodc2->isOpen())
        return;
    const ResultOf<int> rows = m_Adodc2->recordCount();
    if (rows && rows.value() >= 1)
        StoreOk(parentWidget(), m_Adodc2->refresh());
}

void RegistrationPanel::closeViews()
{
    // The second view and the store are made in the same build() as this view, so one test covers
    // all three.
    if (!m_Adodc2)
        return;
    for (TableView* v : {m_Adodc2, m_Adodc5})
        v->close();
    m_store->close();
}

bool RegistrationPanel::proposeNextCode()
{
    QWidget* window = parentWidget();
    if (!StoreOk(window, m_Adodc5->refresh()))
        return false;
    const ResultOf<int> rows = m_Adodc5->recordCount();
    if (!StoreOk(window, rows.result()))
        return false;
    // Stays null when the table has no rows. A last row whose code is null is given a non-null
    // string below, so ProposeNextCode can tell the two cases apart.
    QString last;
    if (rows.value() > 0) {
        if (!StoreOk(window, m_Adodc5->moveLast()))
            return false;
        last = m_Textauto->text();
        if (last.isNull())
            last = QStringLiteral("");
    }
    // Answers whether a code is taken: it is when filtering by it leaves a row. A filter that
    // fails is passed on as a failure, not as a free code. Filtering also moves the lookup view,
    // which is why the last code was copied out first.
    const ResultOf<QString> proposal = ProposeNextCode(last, [this](const QString& code) -> ResultOf<bool> {
        const Result r = m_Adodc5->setFilter(QStringLiteral("code"), code);
        if (!r)
            return r;
        return !m_Adodc5->noCurrentRow();
    });
    if (!StoreOk(window, proposal.result()))
        return false;
    // No proposal is not an error: the code box is left as it is and the panel still opens.
    if (!proposal.value().isEmpty())
        m_Text11->setText(proposal.value());
    return true;
}

void RegistrationPanel::save()
{
    // A list signals only when its text changes, so a choice still standing from an earlier
    // registration could miss the new row without this copy.
    m_Text15->setText(m_Combo1->currentText());
    m_Text16->setText(m_Combo2->currentText());
    m_Text17->setText(m_Combo3->currentText());

    // The particulars as the bound boxes put them into the pending row; the lists' texts are in it too.
    Particulars examinee;
    for (const ParticularField& field : ParticularFields)
        examinee.*field.member = m_Adodc2->text(QLatin1String(field.name));
    // The first particular missing is asked for where it is typed or chosen.
    if (const RequiredParticular* missing = MissingParticular(examinee)) {
        // Where each required particular is entered. For the three lists this is the combo box, as
        // the bound box behind it is hidden and could not take the focus.
        const std::pair<QString Particulars::*, QWidget*> places[] = {
            {&Particulars::Code, m_Text11},  {&Particulars::FName, m_Text6},   {&Particulars::LName, m_Text4},
            {&Particulars::Jens, m_Combo2},  {&Particulars::Sen, m_Text5},     {&Particulars::Taahol, m_Combo1},
            {&Particulars::Group, m_Combo3}, {&Particulars::Tahsil, m_Text7},
        };
        ShowNotice(window(), QString::fromUtf16(missing->missing));
        for (const auto& [member, focus] : places) {
            if (member == missing->member)
                focus->setFocus();
        }
        return;
    }

    // A registration whose commit went without an answer is looked for first: never registered twice,
    // never told as lost when it landed.
    if (m_store->awaitingVerdict()) {
        // Three outcomes: still unknown, stop and leave the form as it is; landed, say so; not
        // landed, go on and create the examinee below.
        const ResultOf<bool> landed = m_store->verdict();
        if (!landed) {
            Dialogs::message(window(),
                             QStringLiteral("هنوز معلوم نيست آزمودني %1 ذخيره شده است يا نه.\n").arg(m_awaitedCode) +
                                 landed.message(),
                             AppTitle, QMessageBox::Critical);
            return;
        }
        if (landed.value()) {
            Dialogs::message(window(),
                             QStringLiteral("آزمودني %1 ذخيره شده است: نوشتن او پيش از قطع شدن ارتباط به سرور "
                                            "رسيده بود.")
                                 .arg(m_awaitedCode),
                             AppTitle, QMessageBox::Information);
            // The form may hold someone else by now. If 120 was awaited and the form still says
            // 120, the work is done; if it says 121, 120 is reported as stored and 121 is created
            // below.
            if (m_awaitedCode == examinee.Code) {
                StoreOk(window(), m_Adodc2->refresh());
                Q_EMIT saved();
                return;
            }
        }
    }
    // The examinee and both halves of the answer record land together or not at all; a code that could
    // not be checked is never taken for free.
    const Result stored = m_store->create(examinee);
    // The pending row is kept, so the user need only change the code and save again.
    if (stored.is(FailureKind::Duplicate)) {
        ShowNotice(window(), QStringLiteral("فردديگري با اين کد ثبت شده"));
        return;
    }
    // Has to come before the general failure below, whose message says nothing was recorded; here
    // that is not yet known. The code is remembered for the messages and the comparison at the
    // next save.
    if (!stored && m_store->awaitingVerdict()) {
        m_awaitedCode = examinee.Code;
        Dialogs::message(window(),
                         stored.message() +
                             QStringLiteral("\nوقتي سرور پاسخ داد دوباره «ذخيره» را بزنيد: نخست نگاه مي شود که آزمودني "
                                            "ذخيره شده است يا نه، و او دو بار ثبت نمي شود."),
                         AppTitle, QMessageBox::Critical);
        return;
    }
    if (!stored) {
        // The pending examinee stays in the panel, so nothing typed is lost.
        Dialogs::message(window(),
                         QStringLiteral("آزمودني ذخيره نشد و هيچ بخشي از اطلاعات او ثبت نشد.\n") +
                             stored.message(),
                         AppTitle, QMessageBox::Critical);
        return;
    }
    // The store wrote the examinee itself, so the view's pending copy is dropped before saved() is
    // emitted.
    StoreOk(window(), m_Adodc2->refresh());
    Q_EMIT saved();
}

// Drops the pending row but does not hide the panel; that is left to whoever receives cancelled().
// A commit still awaiting its answer is not forgotten: the next save asks about it first, whoever
// is in the form.
void RegistrationPanel::cancel()
{
    StoreOk(window(), m_Adodc2->refresh());
    Q_EMIT cancelled();
    StoreOk(window(), m_Adodc5->refresh());
}
