#pragma once

#include "Examinee.h"
#include "QuestionnaireLayout.h"

#include <QList>

#include <QString>

#include <optional>

// The six-point answer scale, where each answer is stored, and the rules of the paper answer sheet.
//
// A stored answer is text: empty (null reads as empty) while the item is unanswered, the digit "1" to "6"
// otherwise, and "0" where the answer sheet stored an emptied box (answered, value 0).

// --- The six options of the test window, top to bottom -------------------------------------------------

constexpr int OptionCount = 6;
// "No option": the window clears all six.
constexpr int NoOption = 0;

// Control name of option i, 1 to 6: "Option1" .. "Option6"; empty for any other i.
QString OptionName(int option);
// Caption of option i, as the scale names it (Option1 the most true, Option6 the most false); empty
// otherwise.
QString OptionCaption(int option);
// Answer value of option i: 6 for Option1 down to 1 for Option6; 0 for any other i.
int OptionValue(int option);
// The option a stored answer selects: 1 for "6" down to 6 for "1". Everything else, the empty text, "0"
// and any text that is not one digit from 1 to 6, gives NoOption, so no option of an earlier item stays
// selected.
int OptionForStored(const QString& stored);

// --- Where the answer of an item lives -----------------------------------------------------------------

constexpr int LastAnswerItem = Questionnaire::FirstHalfLast; // the last item kept in table Answer

// Table of item n: "Answer" when n is below 103 (0 included: the test window's parked state commits
// there), "B2" when it is above 102.
QString AnswerTableOf(int n);
// Field of item n in its table: n in decimal, no leading zeros ("7", "102", "103").
QString AnswerFieldOf(int n);

// --- The paper answer sheet ----------------------------------------------------------------------------

// Entries between two automatic saves of the answer sheet.
constexpr int EntriesPerAutoSave = 20;
constexpr int SheetPage1Last = 140; // page 1 holds items 1 to 140, page 2 items 141 to 205

// Whether a key typed into an entry box is kept: Backspace and the digits 0 to 6 (Qt::Key values).
bool SheetKeyAccepted(int key);
// The answer stored for the text an entry box holds after the operator's change: an emptied box stores
// "0", "0" stores the empty text (unanswered), "1" to "6" store the same digit. Any other text stores
// nothing (std::nullopt); the key filter keeps such text out of the boxes.
std::optional<QString> StoredForEntry(const QString& boxText);
// What an entry box shows for a stored answer: the digit for "1" to "6", an empty box for everything
// else (unanswered, "0", or any other stored text), never the digit of the examinee shown before.
QString EntryShownFor(const QString& stored);

// The key that stores an answer, as a box of the second typing shows what was typed: "0" for unanswered,
// the digit for a rating, empty for the answer sheet's 0 (an emptied box); any other stored text as it is.
QString EntryKeyFor(const StoredAnswer& answer);
// The items, in order, whose second typing differs from the answer stored (items not typed again are
// left out).
QList<int> MismatchedItems(const ExamineeAnswers& first, const AnswerChanges& second);

// Page, 1 or 2, that holds entry box i (1 to 205).
int SheetPageOf(int item);
// Page shown after an entry in box k (1 to 204): the page of box k + 1, where the focus goes. Box 205
// moves nothing; for it the page stays the page of 205.
int SheetPageAfterEntry(int k);
// The page number kept between 1 and 2.
int SheetPageKept(int page);

// Place of a control on its page, in twips, relative to the page frame.
struct TwipsBox
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TwipsBox& o) const
    {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

// Top of row r (1 to 20) of a column: rows 1 to 10 from 495, rows 11 to 20 from 4365, 360 apart.
int SheetRowTop(int row);
// Item label i (showing the number i): page 1 columns at 315 + 1440c (420 x 330), page 2 at 135, 1620,
// 3105 and 4635 (465 x 330). An empty box for i outside 1 to 205.
TwipsBox SheetLabelBox(int item);
// Entry box i (465 x 375): page 1 columns at 720 + 1440c, page 2 at 630, 2115, 3600 and 5130.
TwipsBox SheetEntryBox(int item);
