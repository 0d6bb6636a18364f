#include "Frmpas2.h"

#include "MismatchDialog.h"

#include "Catalogue.h"
#include "ClassicNumber.h"
#include "Controls.h"
#include "Dialogs.h"
#include "DigitKeyFilter.h"
#include "ExamineeCode.h"
#include "ExamineeStore.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "Notice.h"
#include "Placement.h"
#include "TableView.h"
#include "Theme.h"
#include "Version.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {
const QString ChooseFirst =
    QStringLiteral("ابتدا کدآزمودني مورد نظر را وارد نموده سپس روي انتخاب آزمودني کليک كنيد");
const QString SecondEntryAction = QStringLiteral("ورود دوم پاسخنامه (تاييد)");
const QString FirstEntryAction = QStringLiteral("بازگشت به ورود اول پاسخنامه");
const QString SecondEntryNote = QStringLiteral("ورود دوم: پاسخ ها را دوباره از روي برگه وارد کنيد");
const QString Verified = QStringLiteral("پاسخنامه تاييد شد");
const QString NoAnswerRows =
    QStringLiteral("رديف پاسخ هاي اين آزمودني در پرونده نيست؛ پاسخنامه او را نمي توان ثبت کرد.");

void place(QWidget* w, const TwipsBox& b)
{
    PlaceTwips(w, b.left, b.top, b.width, b.height);
}
} // namespace

Frmpas2::Frmpas2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frmpas2"));
    // No caption and no title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(Px(12165), Px(10065));

    auto* instructions = MakeControl<QFrame>(this, "Frame3");
    instructions->setFrameShape(QFrame::Box);
    PlaceTwips(instructions, 1035, -135, 9600, 735);
    auto* label = MakeControl<QLabel>(instructions, "Label1");
    // Inside the strip of the frame that lies in the window.
    PlaceTwips(label, 60, 150, 9480, 570);
    label->setFont(Fonts::font(Fonts::ArabicTransparent, 8, true));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(QStringLiteral("جهت گزينه کاملاً غلط عدد1 ، گزينه تقريباً غلط عدد 2 ، گزينه بيشتر درست است "
                                  "تا غلط عدد 3 ، گزينه اندکي درست عدد 4 ، گزينه تقريباً درست عدد 5،  گزينه "
                                  "کاملاً درست عدد6 و گزينه هاي بدون پاسخ عدد 0 را وارد نماييد"));

    m_Text1 = HiddenBox(this, "Text1");
    m_Text3 = HiddenBox(this, "Text3");

    buildPages();
    buildButtons();

    m_secondEntryNote = MakeControl<QLabel>(this, "LblSecondEntry");
    // Along the pages' width, flush right as the rest of the window reads.
    PlaceTwips(m_secondEntryNote, 675, 8490, 10680, 360);
    m_secondEntryNote->setFont(Fonts::font(Fonts::Nazanin, 10, true));
    m_secondEntryNote->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_secondEntryNote->setText(SecondEntryNote);
    m_secondEntryNote->hide();
    m_sheetMenu = MakeControl<QMenu>(this, "SheetMenu");
    QAction* second = m_sheetMenu->addAction(SecondEntryAction);
    second->setObjectName(QStringLiteral("SecondEntry"));
    connect(second, &QAction::triggered, this, &Frmpas2::startSecondEntry);
    QAction* first = m_sheetMenu->addAction(FirstEntryAction);
    first->setObjectName(QStringLiteral("FirstEntry"));
    connect(first, &QAction::triggered, this, &Frmpas2::endSecondEntry);
    // The pages lie over the lower edge of the instruction frame; the instructions stay readable.
    instructions->raise();
    openViews();

    // Creation: place, pages placed and hidden with the page number, theme.
    MoveTwips(this, 2085, 745);
    for (QFrame* p : {m_Frame1, m_Frame2}) {
        PlaceTwips(p, 675, 225, 10680, 8250);
        p->hide();
    }
    m_Text3->hide();
    m_skin = ApplyTheme(this, m_Text1->text(), SkinTable::Thirteen);
}

Frmpas2::~Frmpas2()
{
    if (m_selected)
        m_store->letGo(m_code, ExamineeStore::Holder::AnswerSheet);
}

void Frmpas2::buildPages()
{
    m_Frame1 = MakeControl<QFrame>(this, "Frame1");
    m_Frame2 = MakeControl<QFrame>(this, "Frame2");
    for (QFrame* p : {m_Frame1, m_Frame2}) {
        p->setFrameShape(QFrame::Box);
        p->setAutoFillBackground(true);
        // The boxes leave their right click to the sheet, whose menu offers the second typing.
        p->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(p, &QWidget::customContextMenuRequested, this,
                [this, p](const QPoint& at) { showSheetMenu(p->mapToGlobal(at)); });
    }
    const QFont entry = Fonts::font(Fonts::MsSansSerif, 12, true);
    const QFont number = Fonts::font(Fonts::MsSansSerif, 9, true);
    QWidget* previous = nullptr;
    for (int i = 1; i <= ItemCount; ++i) {
        QFrame* page = SheetPageOf(i) == 1 ? m_Frame1 : m_Frame2;
        auto* label = MakeElement<QLabel>(page, "SkinLbl1", i);
        label->setText(QString::number(i));
        label->setFont(number);
        label->setAlignment(Qt::AlignCenter);
        place(label, SheetLabelBox(i));

        auto* box = MakeElement<QLineEdit>(page, "Txt1", i);
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        box->setFont(entry);
        box->setLayoutDirection(Qt::LeftToRight);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        place(box, SheetEntryBox(i));
        label->setBuddy(box);
        m_Txt1[i] = box;

        auto* holder = MakeElement<QLineEdit>(this, "Txt2", i);
        holder->hide();
        m_Txt2[i] = holder;

        // Silent: the operator's eyes are on the paper, a beep is enough.
        DigitKeyFilter* filter = DigitKeyFilter::install(box, QStringLiteral("0123456"), false);
        connect(filter, &DigitKeyFilter::keyPressed, this, [this] { m_typing = true; });
        // Only the operator's own edits are entries; the display rule's updates come through setText.
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) { entryEdited(i, text); });
        connect(holder, &QLineEdit::textChanged, box,
                [box](const QString& stored) { box->setText(EntryShownFor(stored)); });
        if (previous)
            setTabOrder(previous, box);
        previous = box;
    }
}

void Frmpas2::buildButtons()
{
    m_Text4 = MakeControl<QLineEdit>(this, "Text4");
    PlaceTwips(m_Text4, 3315, 8865, 855, 465);
    m_Text4->setAlignment(Qt::AlignCenter);
    m_Text4->setLayoutDirection(Qt::RightToLeft);
    m_Text4->setFont(Fonts::font(Fonts::MsSansSerif, 12, true));
    connect(m_Text4, &QLineEdit::returnPressed, this, &Frmpas2::selectExaminee);

    m_Text10 = MakeControl<QLineEdit>(this, "Text10");
    PlaceTwips(m_Text10, 990, 8865, 2235, 465);
    m_Text10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_Text10->setReadOnly(true);
    m_Text10->setFocusPolicy(Qt::NoFocus);
    m_Text10->setFont(Fonts::font(Fonts::Nazanin, 12, true));

    struct Button
    {
        QPushButton** button;
        const char* name;
        QString caption;
        int left;
    };
    const Button buttons[] = {
        {&m_Command1, "Command1", QStringLiteral("انتخاب آزمودني"), 4275},
        {&m_Command2, "Command2", QStringLiteral("<<<< قبلي"), 5715},
        {&m_Command3, "Command3", QStringLiteral("بعدي >>>>"), 7245},
        {&m_Command4, "Command4", QStringLiteral("ذخيره"), 8775},
        {&m_Command5, "Command5", QStringLiteral("خروج"), 10095},
    };
    QWidget* previous = m_Txt1[ItemCount];
    setTabOrder(previous, m_Text4);
    previous = m_Text4;
    for (const Button& b : buttons) {
        auto* button = MakeControl<QPushButton>(this, b.name);
        button->setText(b.caption);
        button->setFont(Fonts::font(Fonts::Nazanin, 10, true));
        // Enter selects from the code box and does nothing elsewhere.
        button->setAutoDefault(false);
        PlaceTwips(button, b.left, 8910, 1215, 555);
        *b.button = button;
        setTabOrder(previous, button);
        previous = button;
    }
    connect(m_Command1, &QPushButton::clicked, this, &Frmpas2::selectExaminee);
    connect(m_Command2, &QPushButton::clicked, this, [this] {
        if (examineeChosen())
            setPage(page() - 1);
    });
    connect(m_Command3, &QPushButton::clicked, this, [this] {
        if (examineeChosen())
            setPage(page() + 1);
    });
    connect(m_Command4, &QPushButton::clicked, this, &Frmpas2::save);
    connect(m_Command5, &QPushButton::clicked, this, &QWidget::close);
}

void Frmpas2::openViews()
{
    m_Adodc1 = new TableView(DbFiles::Settings, QStringLiteral("Theme"), this);
    m_store = std::make_unique<ExamineeStore>();
    if (!StoreOk(this, m_Adodc1->open()))
        return;
    Bind(m_Adodc1, m_Text1, QStringLiteral("TH"));
}

void Frmpas2::showStored(int item, const StoredAnswer& answer)
{
    m_answers.set(item, answer);
    // The holder's change shows in its box (the display rule); the window's own update is no entry.
    m_Txt2[item]->setText(answer.text());
}

void Frmpas2::selectExaminee()
{
    m_typing = false;
    const QString code = m_Text4->text();
    if (code.isEmpty()) {
        ShowNotice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }
    // What was typed for the examinee shown so far is written before another is selected.
    if (m_selected && !m_changes.isEmpty()) {
        if (!StoreOk(this, saveAnswers()))
            return;
        m_counter = 0;
    }
    if (m_secondEntry && !StoreOk(this, saveSecondEntry()))
        return;
    // No examinee can carry a code with control characters: it is not looked up.
    if (!IsAcceptableCode(code)) {
        ShowNotice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        return;
    }
    // Nothing of the examinee shown changes until the new one is read whole: a code that is not found, or
    // whose rows cannot be read, leaves the previous selection in force.
    const ResultOf<Particulars> found = m_store->find(code);
    if (found.is(FailureKind::NotFound)) {
        ShowNotice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        return;
    }
    if (!StoreOk(this, found.result()))
        return;
    const ResultOf<ExamineeAnswers> answers = m_store->answers(code);
    if (!StoreOk(this, answers.result()))
        return;
    if (!answers.value().firstHalfStored || !answers.value().secondHalfStored) {
        StoreOk(this, Result::failure(FailureKind::NotFound, NoAnswerRows));
        return;
    }
    // While the sheet shows him, no tablet session writes his answers, here or at another workstation.
    if (!m_selected || code != m_code) {
        if (!StoreOk(this, m_store->hold(code, ExamineeStore::Holder::AnswerSheet)))
            return;
        if (m_selected)
            m_store->letGo(m_code, ExamineeStore::Holder::AnswerSheet);
    }
    m_changes.clear();
    // A selection goes back to the first typing; the second typing of the one shown so far is kept.
    m_secondEntry = false;
    m_typed.clear();
    m_secondEntryNote->hide();
    showFirstEntry(answers.value());
    m_Text10->setText(found.value().FName + QLatin1Char(' ') + found.value().LName);
    setPage(1);
    m_code = code;
    m_selected = true;
}

void Frmpas2::showFirstEntry(const ExamineeAnswers& answers)
{
    m_asRead = answers;
    for (int i = 1; i <= ItemCount; ++i)
        showStored(i, answers.at(i));
    // A box is redrawn by its holder only when the stored value changes; a 0 typed on an unanswered item
    // changes nothing stored, so without this it would stay on the sheet of whoever is selected next.
    showStoredAnswers();
}

void Frmpas2::showStoredAnswers()
{
    for (int i = 1; i <= ItemCount; ++i)
        m_Txt1[i]->setText(EntryShownFor(m_answers.at(i).text()));
}

int Frmpas2::page() const
{
    return static_cast<int>(ReadNumber(m_Text3->text()));
}

void Frmpas2::setPage(int n)
{
    const int kept = SheetPageKept(n);
    m_Text3->setText(QString::number(kept));
    showPage(kept);
}

void Frmpas2::showPage(int n)
{
    (n == 1 ? m_Frame1 : m_Frame2)->show();
    (n == 1 ? m_Frame2 : m_Frame1)->hide();
}

bool Frmpas2::examineeChosen()
{
    if (m_Text4->text().isEmpty() || !m_selected) {
        ShowNotice(this, ChooseFirst);
        return false;
    }
    return true;
}

void Frmpas2::entryEdited(int k, const QString& text)
{
    if (m_secondEntry) {
        secondEntryEdited(k, text);
        return;
    }
    const std::optional<QString> stored = StoredForEntry(text);
    // A change without a key (pasted with the mouse) or text the key filter would have kept out is no
    // entry: the box goes back to what is stored, so it never shows what is not.
    if (!m_typing || !m_selected || !stored) {
        m_Txt1[k]->setText(EntryShownFor(m_answers.at(k).text()));
        return;
    }
    const StoredAnswer answer = StoredAnswer::fromText(*stored);
    m_changes.insert(k, answer);
    showStored(k, answer);
    if (k >= ItemCount)
        return;
    showPage(SheetPageAfterEntry(k));
    m_Txt1[k + 1]->setFocus();
    m_Txt1[k + 1]->selectAll();
    // Counted once stored, so the save at the twentieth entry writes that entry too.
    if (++m_counter >= EntriesPerAutoSave && StoreOk(this, saveAnswers()))
        m_counter = 0;
}

Result Frmpas2::saveAnswers()
{
    // Both answer rows of the selected examinee together; rows gone since the selection are said plainly.
    // With nothing to write, the examinee is still looked for: one deleted at another workstation is never
    // told as saved.
    // A save whose commit went without an answer is looked for first: answers that landed are no change
    // made at another workstation.
    if (m_store->awaitingVerdict()) {
        const ResultOf<bool> landed = m_store->verdict();
        if (!landed)
            return landed.result();
        if (landed.value() && m_unsettledCode == m_code) {
            for (auto it = m_unsettled.cbegin(); it != m_unsettled.cend(); ++it)
                m_asRead.set(it.key(), it.value());
        }
        m_unsettled.clear();
    }
    const Result saved = m_changes.isEmpty() ? m_store->find(m_code).result()
                                             : m_store->saveAnswers(m_code, m_changes, &m_asRead);
    if (!saved && m_store->awaitingVerdict()) {
        m_unsettled = m_changes;
        m_unsettledCode = m_code;
    }
    if (saved.is(FailureKind::NotFound)) {
        // The examinee himself may be gone, deleted at another workstation.
        const ResultOf<bool> registered = m_store->exists(m_code);
        return saved.reworded(registered && !registered.value() ? QStringLiteral("فردي با اين مشخصات وجود ندارد")
                                                                 : NoAnswerRows);
    }
    if (saved.is(FailureKind::Stale)) {
        // Another workstation changed an answer typed here since the sheet was read: the sheet shows the
        // answers as they are now, and the caller says why.
        if (const ResultOf<ExamineeAnswers> current = m_store->answers(m_code); current) {
            m_changes.clear();
            m_answers = ExamineeAnswers();
            showFirstEntry(current.value());
        }
        return saved;
    }
    if (saved) {
        for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it)
            m_asRead.set(it.key(), it.value());
        m_changes.clear();
    }
    return saved;
}

void Frmpas2::save()
{
    if (!examineeChosen())
        return;
    if (!StoreOk(this, m_secondEntry ? saveSecondEntry() : saveAnswers()))
        return;
    m_counter = 0;
    ShowNotice(this, QStringLiteral("تغييرات با موفقيت ذخيره گرديد"));
}

void Frmpas2::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_Command5->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Frmpas2::showSheetMenu(const QPoint& at)
{
    m_sheetMenu->findChild<QAction*>(QStringLiteral("FirstEntry"))->setVisible(m_secondEntry);
    m_sheetMenu->popup(at);
}

QString Frmpas2::typedShown(int item) const
{
    const auto it = m_typed.constFind(item);
    return it == m_typed.constEnd() ? QString() : EntryKeyFor(*it);
}

void Frmpas2::startSecondEntry()
{
    if (!examineeChosen())
        return;
    if (m_secondEntry) {
        if (m_typed.size() == ItemCount)
            compareEntries();
        return;
    }
    // The first typing is written whole before the second begins: the two are compared as stored.
    if (!m_changes.isEmpty()) {
        if (!StoreOk(this, saveAnswers()))
            return;
        m_counter = 0;
    }
    const ResultOf<AnswerChanges> typed = m_store->secondEntry(m_code);
    if (!StoreOk(this, typed.result()))
        return;
    m_secondEntry = true;
    m_typed = typed.value();
    m_typedUnsaved.clear();
    m_typing = false;
    // Nothing of the first typing stays in the window's boxes, shown or not.
    for (int i = 1; i <= ItemCount; ++i) {
        const QSignalBlocker quiet(m_Txt2[i]);
        m_Txt2[i]->clear();
        m_Txt1[i]->setText(typedShown(i));
    }
    m_secondEntryNote->show();
    int next = 1;
    while (next < ItemCount && m_typed.contains(next))
        ++next;
    setPage(SheetPageOf(next));
    m_Txt1[next]->setFocus();
    m_Txt1[next]->selectAll();
    if (m_typed.size() == ItemCount)
        compareEntries();
}

void Frmpas2::endSecondEntry()
{
    if (!m_secondEntry || !StoreOk(this, saveSecondEntry()))
        return;
    const ResultOf<ExamineeAnswers> answers = m_store->answers(m_code);
    if (!StoreOk(this, answers.result()))
        return;
    m_secondEntry = false;
    m_typed.clear();
    m_secondEntryNote->hide();
    m_typing = false;
    m_answers = ExamineeAnswers();
    showFirstEntry(answers.value());
}

void Frmpas2::secondEntryEdited(int k, const QString& text)
{
    const std::optional<QString> stored = StoredForEntry(text);
    if (!m_typing || !stored) {
        m_Txt1[k]->setText(typedShown(k));
        return;
    }
    const StoredAnswer answer = StoredAnswer::fromText(*stored);
    m_typed.insert(k, answer);
    m_typedUnsaved.insert(k, answer);
    // The box keeps the key typed, 0 included, so a box typed is told from one still to type.
    m_Txt1[k]->setText(typedShown(k));
    if (k < ItemCount) {
        showPage(SheetPageAfterEntry(k));
        m_Txt1[k + 1]->setFocus();
        m_Txt1[k + 1]->selectAll();
    }
    // Kept at once: a second typing broken off is taken up where it was left.
    if (!StoreOk(this, saveSecondEntry()))
        return;
    if (m_typed.size() == ItemCount)
        compareEntries();
}

Result Frmpas2::saveSecondEntry()
{
    const Result saved = m_store->saveSecondEntry(m_code, m_typedUnsaved);
    if (saved)
        m_typedUnsaved.clear();
    return saved;
}

void Frmpas2::compareEntries()
{
    if (m_settlement)
        return;
    // The first typing as stored now, not as the window read it.
    const ResultOf<ExamineeAnswers> first = m_store->answers(m_code);
    if (!StoreOk(this, first.result()))
        return;
    const QList<int> items = MismatchedItems(first.value(), m_typed);
    if (items.isEmpty()) {
        settle({}, 0);
        return;
    }
    QList<MismatchDialog::Mismatch> mismatches;
    for (int item : items)
        mismatches.push_back({item, first.value().at(item), m_typed.value(item)});
    auto* dialog = new MismatchDialog(mismatches, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int count = int(items.size());
    connect(dialog, &QDialog::accepted, this, [this, dialog, count] { settle(dialog->paperValues(), count); });
    m_settlement = dialog;
    dialog->open();
}

void Frmpas2::settle(const AnswerChanges& paper, int mismatches)
{
    if (!StoreOk(this, m_store->settleSecondEntry(m_code, paper, mismatches)))
        return;
    m_typedUnsaved.clear();
    endSecondEntry();
    ShowNotice(this, Verified);
}