#pragma once

#include <QString>

// What the test window does when the text of its item number box changes.
struct ItemMove
{
    // A self-dismissing notice shown first; empty for none.
    QString notice;
    // When 1 or more, the box is set to this number once the notice has closed, which moves again.
    int renumber = 0;
    // The item to show now, 1 to 205; 0 when nothing is shown (parked, or renumbered).
    int item = 0;
    // An emptied box clears the item text before moving to item 1.
    bool clearItemText = false;

    bool operator==(const ItemMove& o) const
    {
        return notice == o.notice && renumber == o.renumber && item == o.item &&
               clearItemText == o.clearItemText;
    }
};

// The move for the box text: empty gives item 1 with the text cleared first; a number above 205 the
// end notice and 205; below 0 the start notice and 1; 0 the parked state (nothing changes); 1 to 205 that
// item. The number is read as stored numbers are read (leading blanks skipped, a fraction dropped, text
// that begins with no number reads 0), so pasted text never names a field that does not exist.
ItemMove MoveForNumberText(const QString& text);
