// The registration panel of the main window.
#include "Frm1.h"

#include "CodeProposal.h"
#include "Controls.h"
#include "Database.h"
#include "Dialogs.h"
#include "DigitKeyFilter.h"
#include "Fonts.h"
#include "Notice.h"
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

// Creates the panel once, hidden; openRegistration places and shows it later. The visible controls
// are children of m_Frame10, so they show and hide with it, and positions inside are relative to
// the panel. Five of the hidden boxes belong to the window instead.
void Frm1::buildRegistration()
{
    m_Frame10 = MakeControl<QFrame>(this, "Frame10");
    m_Frame10->setFrameShape(QFrame::Box);
    m_Frame10->setFrameShadow(QFrame::Raised);
    m_Frame10->setAutoFillBackground(true);
    m_Frame10->hide();
    const QFont entry = Fonts::font(Fonts::Arial, 12, true);

    // Two columns of label and entry, read right to left: the right column first.
    struct Row
    {
        const char* label;
        const char* labelText;
        QWidget* field;
    };
    m_Text11 = MakeControl<QLineEdit>(m_Frame10, "Text11");
    m_Text6 = MakeControl<QLineEdit>(m_Frame10, "Text6");
    m_Text4 = MakeControl<QLineEdit>(m_Frame10, "Text4");
    m_Text5 = MakeControl<QLineEdit>(m_Frame10, "Text5");
    m_Combo1 = MakeControl<QComboBox>(m_Frame10, "Combo1");
    m_Text8 = MakeControl<QLineEdit>(m_Frame10, "Text8");
    m_Text9 = MakeControl<QLineEdit>(m_Frame10, "Text9");
    m_Combo2 = MakeControl<QComboBox>(m_Frame10, "Combo2");
    m_Combo3 = MakeControl<QComboBox>(m_Frame10, "Combo3");
    m_Text7 = MakeControl<QLineEdit>(m_Frame10, "Text7");
    // Row order drives everything in the loop below: the first five entries fill the right column,
    // the last five the left, and the Tab key follows the same sequence.
    const Row rows[] = {
        {"Label10_0", " :کد", m_Text11},          {"Label10_1", " :نام", m_Text6},
        {"Label10_2", " :نام خانوادگي", m_Text4}, {"Label10_3", " :سن", m_Text5},
        {"Label10_4", " :تاهل", m_Combo1},        {"Label10_5", " :تاريخ", m_Text8},
        {"Label10_6", " :شغل", m_Text9},          {"Label10_7", " :جنس", m_Combo2},
        {"Label10_8", " :گروه", m_Combo3},        {"Label10_9", " :تحصيلات", m_Text7},
    };
    for (int i = 0; i < 10; ++i) {
        const int right = i < 5;
        // Rows restart at the top after five entries. Entry 7 gets 150 + 2 * 450 = 1050 and, being
        // past 4, the left column: field at 135, label at 1755. The lowest row starts at 1950 and
        // ends at 2340, just above the buttons at 2400.
        const int top = 150 + (i % 5) * 450;
        auto* label = MakeControl<QLabel>(m_Frame10, rows[i].label);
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
    m_Text5->setMaxLength(2);
    DigitKeyFilter::install(m_Text5);

    m_Combo1->addItems(
        {QStringLiteral("مجرد"), QStringLiteral("متأهل"), QStringLiteral("مطلقه"), QStringLiteral("بيوه")});
    m_Combo1->setToolTip(QStringLiteral("وضعيت تأهل خود را مشخص کنيد"));
    m_Combo2->addItems({QStringLiteral("مرد"), QStringLiteral("زن")});
    m_Combo2->setToolTip(QStringLiteral("جنسيت را انتخاب كنيد"));
    m_Combo3->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                        QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});

    m_Text15 = HiddenBox(m_Frame10, "Text15");
    m_Text16 = HiddenBox(m_Frame10, "Text16");
    m_Text17 = HiddenBox(m_Frame10, "Text17");
    m_Textauto = HiddenBox(this, "Textauto");
    m_Text13 = HiddenBox(this, "Text13");
    m_Text12 = HiddenBox(this, "Text12");
    m_Text10 = HiddenBox(this, "Text10");
    m_Text18 = HiddenBox(this, "Text18");
    // A choice goes into the hidden field at once; the save copies all three again.
    const std::pair<QComboBox*, QLineEdit*> lists[] = {
        {m_Combo1, m_Text15}, {m_Combo2, m_Text16}, {m_Combo3, m_Text17}};
    for (const auto& [list, field] : lists) {
        // Filling an empty list selects its first entry. Clearing that keeps an untouched list
        // empty, so the save asks for a choice instead of storing the first one. It comes before
        // the connect, so the reset itself writes nothing to the hidden field.
        list->setCurrentIndex(-1);
        connect(list, &QComboBox::currentTextChanged, field, &QLineEdit::setText);
    }

    m_Command8 = MakeControl<QPushButton>(m_Frame10, "Command8");
    m_Command8->setText(QStringLiteral("ذخيره"));
    m_Command8->setFont(entry);
    PlaceTwips(m_Command8, 3285, 2400, 1590, 420);
    m_Command10 = MakeControl<QPushButton>(m_Frame10, "Command10");
    m_Command10->setText(QStringLiteral("انصراف"));
    m_Command10->setFont(entry);
    PlaceTwips(m_Command10, 1545, 2400, 1590, 420);
    setTabOrder(m_Text7, m_Command8);
    setTabOrder(m_Command8, m_Command10);
    connect(m_Command8, &QPushButton::clicked, this, &Frm1::saveRegistration);
    connect(m_Command10, &QPushButton::clicked, this, &Frm1::cancelRegistration);
}

// ClosePanels must come first: it drops an unsaved new examinee and enables the register button,
// so calling it later would undo the new row and the disabled button set up here.
void Frm1::openRegistration()
{
    ClosePanels();
    PlaceTwips(m_Frame10, 1500, 780, 6675, 2895);
    m_Frame10->show();
    m_Adodc2->addNew();
    // Filled in after addNew so that today's date goes into the new row's entry; the user can
    // still change it.
    m_Text8->setText(SolarDate(QDate::currentDate(), 0));
    m_Text6->setFocus();
    proposeNextCode();
    m_Command1->setEnabled(false);
}

// Takes the code of the last row as the starting point and lets ProposeNextCode test candidates
// against the table. The result is only a suggestion: saveRegistration checks the code again.
void Frm1::proposeNextCode()
{
    m_Adodc5->refresh();
    QString last;
    if (m_Adodc5->recordCount() > 0) {
        m_Adodc5->moveLast();
        // Read only after moveLast, since the box shows the code of the row the view stands on. A
        // null string is kept for "no rows at all"; a last row without a code gives an empty,
        // non-null string.
        last = m_Textauto->text();
        if (last.isNull())
            last = QStringLiteral("");
    }
    const QString proposal = ProposeNextCode(last, [this](const QString& code) {
        // Answers whether a candidate is taken: a row left under the filter means yes. Each call
        // moves m_Adodc5 to another filter, so the last code has to be read before this.
        m_Adodc5->setFilter(QStringLiteral("code"), code);
        return !m_Adodc5->noCurrentRow();
    });
    // With no proposal the code box is left as it is, for the user to fill.
    if (!proposal.isEmpty())
        m_Text11->setText(proposal);
}

// Checks the entries, then the code, then stores. Every early return leaves the panel open with
// what was typed.
void Frm1::saveRegistration()
{
    // The checks below read the hidden fields, not the lists, so these copies have to come first.
    m_Text15->setText(m_Combo1->currentText());
    m_Text16->setText(m_Combo2->currentText());
    m_Text17->setText(m_Combo3->currentText());

    struct Check
    {
        QLineEdit* field;
        QString notice;
        QWidget* focus;
    };
    // The first empty entry in this order is the one reported. For a list, the hidden field is
    // tested but the focus goes to the visible list: an empty m_Text16 sends the user to m_Combo2.
    // Date and occupation are not required.
    const Check checks[] = {
        {m_Text11, QStringLiteral("کد آزمودني را وارد کنيد"), m_Text11},
        {m_Text6, QStringLiteral("نام آزمودني را وارد کنيد"), m_Text6},
        {m_Text4, QStringLiteral("نام خانوادگي آزمودني را وارد کنيد"), m_Text4},
        {m_Text16, QStringLiteral("جنسيت آزمودني را مشخص کنيد"), m_Combo2},
        {m_Text5, QStringLiteral("سن آزمودني را وارد کنيد"), m_Text5},
        {m_Text15, QStringLiteral("وضعيت تاهل آزمودني را مشخص کنيد"), m_Combo1},
        {m_Text17, QStringLiteral("گروه را مشخص کنيد"), m_Combo3},
        {m_Text7, QStringLiteral("ميزان تحصيلات آزمودني را وارد کنيد"), m_Text7},
    };
    for (const Check& check : checks) {
        if (check.field->text().isEmpty()) {
            ShowNotice(this, check.notice);
            check.focus->setFocus();
            return;
        }
    }

    const QString code = m_Text11->text();
    m_Adodc5->setFilter(QStringLiteral("code"), code);
    if (!m_Adodc5->noCurrentRow()) {
        ShowNotice(this, QStringLiteral("فردديگري با اين کد ثبت شده"));
        return;
    }

    m_Command1->setEnabled(true);
    const QString group = m_Combo3->currentText();
    // The examinee and both halves of the answer record land together or not at all.
    const Result stored = [&]() {
        // Lives only inside the lambda, so it has ended before the outcome is tested and before
        // any view is refreshed or message shown. An early return skips the commit.
        StoreTransaction transaction(m_Adodc2->database());
        if (!transaction.started())
            return transaction.started();
        // Only the two answer halves get new rows here; the examinee's row in m_Adodc2 was added
        // when the panel opened. Both halves carry the same code and group.
        for (TableView* half : {m_Adodc3, m_Adodc6}) {
            half->addNew();
            half->setField(QStringLiteral("Code"), code);
            half->setField(QStringLiteral("Group"), group);
        }
        for (TableView* view : {m_Adodc3, m_Adodc6, m_Adodc2}) {
            const Result r = view->commit();
            if (!r)
                return r;
        }
        return transaction.commit();
    }();
    if (!stored) {
        // m_Adodc2 is left out so that the typed examinee remains for another try. The halves are
        // read again because the next save adds their rows anew.
        m_Adodc3->refresh();
        m_Adodc6->refresh();
        // The panel is still open on an unsaved examinee, so the button returns to the state
        // openRegistration gave it.
        m_Command1->setEnabled(false);
        Dialogs::message(
            this, QStringLiteral("آزمودني ذخيره نشد و هيچ بخشي از اطلاعات او ثبت نشد.\n") + stored.message(),
            AppTitle, QMessageBox::Critical);
        return;
    }
    m_Adodc2->refresh();
    m_Adodc3->refresh();
    m_Adodc6->refresh();
    ClosePanels();
}

// Discards the new row by reading m_Adodc2 again without a commit, then closes the panel.
void Frm1::cancelRegistration()
{
    m_Adodc2->refresh();
    ClosePanels();
    m_Command1->setEnabled(true);
    m_Adodc5->refresh();
}
