/*
 * Builds a table with one row per disagreeing item: its number, both typed entries as stored, and
 * a list for the value read from the paper. A change in a list reruns the check that enables the
 * accept button, so that button waits until no list is blank. Afterwards paperValues turns the
 * chosen digits into stored answers. Position n of m_paper belongs to position n of m_mismatches,
 * which ties a choice back to its item.
 */
#include "MismatchDialog.h"

#include "AnswerScale.h"
#include "Controls.h"
#include "Fonts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// An answer as it is stored: a box emptied on the sheet holds 0 (an answer of value 0), an item typed 0
// holds nothing. The keys that wrote them would read the other way round.
QString shown(const StoredAnswer& answer)
{
    const QString stored = answer.text();
    return stored.isEmpty() ? QStringLiteral("(خالي)") : stored;
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // Enabled alone leaves out the editable and selectable flags, so the two entries can be read
    // but not changed here.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}
} // namespace

MismatchDialog::MismatchDialog(const QList<Mismatch>& mismatches, QWidget* parent)
    : QDialog(parent), m_mismatches(mismatches)
{
    setObjectName(QStringLiteral("FrmMismatch"));
    setWindowTitle(QStringLiteral("تطبيق ورود اول و دوم پاسخنامه"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(Fonts::font(Fonts::Tahoma, 9));

    auto* layout = new QVBoxLayout(this);
    auto* help = MakeControl<QLabel>(this, "LblMismatch");
    help->setWordWrap(true);
    help->setText(QStringLiteral("در %1 سؤال دو بار ورود پاسخنامه يکسان نيست. پاسخ هر سؤال را از روي برگه "
                                 "بخوانيد و در ستون «برگه» بنويسيد يا انتخاب کنيد (0 براي سؤال بي پاسخ).")
                      .arg(mismatches.size()));
    layout->addWidget(help);

    m_grid = MakeControl<QTableWidget>(this, "GridMismatch");
    m_grid->setColumnCount(4);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("سؤال"), QStringLiteral("ورود اول"),
                                       QStringLiteral("ورود دوم"), QStringLiteral("برگه")});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setRowCount(int(mismatches.size()));
    help->setBuddy(m_grid);
    QWidget* previous = nullptr;
    for (int row = 0; row < mismatches.size(); ++row) {
        const Mismatch& m = mismatches.at(row);
        m_grid->setItem(row, 0, cell(QString::number(m.item)));
        m_grid->setItem(row, 1, cell(shown(m.first)));
        m_grid->setItem(row, 2, cell(shown(m.second)));
        // Not editable: a digit typed into it picks that entry, so the value is typed or picked alike.
        auto* paper = MakeElement<QComboBox>(m_grid, "CmbPaper", m.item);
        // The blank entry at index 0 means not yet decided, which keeps it apart from a chosen 0:
        // digit k sits at index k + 1, so 0 is at index 1 and counts as a value.
        paper->addItem(QString());
        for (int key = 0; key <= Questionnaire::HighestAnswer; ++key)
            paper->addItem(QString::number(key));
        paper->setAccessibleName(QStringLiteral("پاسخ برگه براي سؤال %1").arg(m.item));
        // Connected only after the list is filled: adding the first entry to an empty combo box
        // moves its index from -1 to 0, and updateSettle would then run before m_settle is created
        // below.
        connect(paper, &QComboBox::currentIndexChanged, this, &MismatchDialog::updateSettle);
        m_grid->setCellWidget(row, 3, paper);
        m_paper << paper;
        if (previous)
            setTabOrder(previous, paper);
        previous = paper;
    }
    layout->addWidget(m_grid);

    // Room on both sides of each caption whatever the theme: the answer sheet's skins give its own narrow
    // buttons almost no padding, and this window would inherit it.
    setStyleSheet(QStringLiteral("QPushButton { padding: 2px 12px; }"));
    auto* buttons = new QHBoxLayout;
    m_settle = MakeControl<QPushButton>(this, "CmdSettle");
    m_settle->setText(QStringLiteral("ثبت پاسخ هاي برگه"));
    auto* later = MakeControl<QPushButton>(this, "CmdLater");
    later->setText(QStringLiteral("بعداً"));
    buttons->addWidget(m_settle);
    buttons->addWidget(later);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_settle, &QPushButton::clicked, this, &QDialog::accept);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    // No list has changed since the connections were made, so the first state is set here:
    // disabled while there are rows, as they start blank; with no rows nothing is missing and the
    // button is enabled.
    updateSettle();
    if (!m_paper.isEmpty())
        m_paper.constFirst()->setFocus();
    resize(420, 360);
}

void MismatchDialog::updateSettle()
{
    bool complete = true;
    for (const QComboBox* paper : std::as_const(m_paper))
        complete = complete && paper->currentIndex() > 0;
    m_settle->setEnabled(complete);
}

AnswerChanges MismatchDialog::paperValues() const
{
    AnswerChanges values;
    for (int row = 0; row < m_paper.size(); ++row) {
        const QComboBox* paper = m_paper.at(row);
        // A row still blank is left out, so after a postponed settlement the result may hold fewer
        // items than there are mismatches.
        if (paper->currentIndex() <= 0)
            continue;
        // An entry for which StoredForEntry gives no value is left out too.
        if (const std::optional<QString> stored = StoredForEntry(paper->currentText()))
            values.insert(m_mismatches.at(row).item, StoredAnswer::fromText(*stored));
    }
    return values;
}
