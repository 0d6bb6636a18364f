/*
 * Converts between option numbers, answer values, stored text and typed keys, and works out where
 * each item's label and entry box sit on the answer sheet. The functions keep no state between
 * calls. Stored and typed text is checked for a rating by answerDigit, while both box functions
 * take their place from columnAndRow and SheetRowTop, so a label and its entry box stay on one
 * line.
 */
#include "AnswerScale.h"
#include "ItemBank.h"

#include <QtGlobal>
#include <qnamespace.h>

namespace {
// An option's number is its index in Options plus 1, so reordering the array renumbers the
// options.
struct ScaleOption
{
    const char* name;
    const char16_t* caption;
    int value;
};

// Top to bottom as the option frame shows them; the value order is the reverse.
constexpr ScaleOption Options[OptionCount] = {
    {"Option1", u"کاملاً درست", 6}, {"Option2", u"تقريباً درست", 5},
    {"Option3", u"اندکي درست", 4}, {"Option4", u"بيشتر درست است تا غلط", 3},
    {"Option5", u"تقريباً غلط", 2}, {"Option6", u"کاملاً غلط", 1},
};

bool validItem(int n)
{
    return n >= 1 && n <= ItemCount;
}

// The stored answer as one digit from 1 to 6, or 0 when it is anything else.
int answerDigit(const QString& stored)
{
    // Checking the size first keeps "12" from reading as 1 and at(0) from being called on an empty
    // text. Digits outside ASCII, such as Persian ones, give 0.
    if (stored.size() != 1)
        return 0;
    const QChar c = stored.at(0);
    return c >= QLatin1Char('1') && c <= QLatin1Char('6') ? c.unicode() - '0' : 0;
}

// Column (from 0) and row (1 to 20) of item i on its page.
void columnAndRow(int item, int* column, int* row)
{
    // Columns fill downwards, 20 items each: item 140 has 139 before it, so column 6, row 20; item
    // 205 has 64 before it on page 2, so column 3, row 5.
    const int onPage = SheetPageOf(item) == 1 ? item - 1 : item - SheetPage1Last - 1;
    *column = onPage / 20;
    *row = onPage % 20 + 1;
}

// The last step is 1530 where the others are 1485, so one multiplication cannot give these. Each
// entry box starts 495 right of its label.
constexpr int Page2LabelLefts[4] = {135, 1620, 3105, 4635};
constexpr int Page2EntryLefts[4] = {630, 2115, 3600, 5130};
} // namespace

QString OptionName(int option)
{
    if (option < 1 || option > OptionCount)
        return QString();
    return QString::fromLatin1(Options[option - 1].name);
}

QString OptionCaption(int option)
{
    if (option < 1 || option > OptionCount)
        return QString();
    return QString::fromUtf16(Options[option - 1].caption);
}

int OptionValue(int option)
{
    if (option < 1 || option > OptionCount)
        return 0;
    return Options[option - 1].value;
}

int OptionForStored(const QString& stored)
{
    const int value = answerDigit(stored);
    for (int i = 1; value != 0 && i <= OptionCount; ++i) {
        if (Options[i - 1].value == value)
            return i;
    }
    return NoOption;
}

QString AnswerTableOf(int n)
{
    // The qualifier matters: without it the function would call itself.
    return Questionnaire::AnswerTableOf(n);
}

QString AnswerFieldOf(int n)
{
    return Questionnaire::AnswerFieldOf(n);
}

bool SheetKeyAccepted(int key)
{
    return key == Qt::Key_Backspace || (key >= Qt::Key_0 && key <= Qt::Key_6);
}

std::optional<QString> StoredForEntry(const QString& boxText)
{
    if (boxText.isEmpty())
        return QStringLiteral("0");
    if (boxText == QLatin1String("0"))
        return QStringLiteral("");
    if (answerDigit(boxText) != 0)
        return boxText;
    return std::nullopt;
}

QString EntryShownFor(const QString& stored)
{
    // Unanswered and "0" both show as an empty box, so the stored answer cannot be told from the
    // box; EntryKeyFor keeps them apart.
    return answerDigit(stored) != 0 ? stored : QStringLiteral("");
}

QString EntryKeyFor(const StoredAnswer& answer)
{
    switch (answer.kind()) {
    case StoredAnswer::Kind::Unanswered:
        return QStringLiteral("0");
    case StoredAnswer::Kind::Zero:
        return QString();
    case StoredAnswer::Kind::Rated:
    case StoredAnswer::Kind::Other:
        break;
    }
    return answer.text();
}

QList<int> MismatchedItems(const ExamineeAnswers& first, const AnswerChanges& second)
{
    QList<int> items;
    for (auto it = second.cbegin(); it != second.cend(); ++it) {
        // IsItem comes first, so a key that is no item never reaches first.at().
        if (Questionnaire::IsItem(it.key()) && first.at(it.key()) != it.value())
            items << it.key();
    }
    return items;
}

int SheetPageOf(int item)
{
    return item <= SheetPage1Last ? 1 : 2;
}

int SheetPageAfterEntry(int k)
{
    // Entry 140 leads to box 141 and so to page 2; from 205 on there is no next box to ask about.
    return k >= ItemCount ? SheetPageOf(ItemCount) : SheetPageOf(k + 1);
}

int SheetPageKept(int page)
{
    return qBound(1, page, 2);
}

int SheetRowTop(int row)
{
    // Row 10 is at 3735 and row 11 at 4365, a step of 630 that leaves a gap between the two blocks
    // of ten.
    return row <= 10 ? 495 + 360 * (row - 1) : 4365 + 360 * (row - 11);
}

TwipsBox SheetLabelBox(int item)
{
    // Must precede the table lookup: item 221 would give column 4, past the end of
    // Page2LabelLefts.
    if (!validItem(item))
        return {};
    int column = 0;
    int row = 0;
    columnAndRow(item, &column, &row);
    if (SheetPageOf(item) == 1)
        return {315 + 1440 * column, SheetRowTop(row), 420, 330};
    return {Page2LabelLefts[column], SheetRowTop(row), 465, 330};
}

TwipsBox SheetEntryBox(int item)
{
    if (!validItem(item))
        return {};
    int column = 0;
    int row = 0;
    columnAndRow(item, &column, &row);
    // Item 25 is in column 1, row 5 of page 1: left 720 + 1440 = 2160, top 495 + 4 * 360 = 1935.
    const int left = SheetPageOf(item) == 1 ? 720 + 1440 * column : Page2EntryLefts[column];
    return {left, SheetRowTop(row), 465, 375};
}
