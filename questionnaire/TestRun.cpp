/*
 * Turns the text of the item number box into one move, decided on the truncated number.
 */
#include "TestRun.h"

#include "ClassicNumber.h"
#include "ItemBank.h"

#include <cmath>

ItemMove MoveForNumberText(const QString& text)
{
    ItemMove move;
    if (text.isEmpty()) {
        move.clearItemText = true;
        move.renumber = 1;
        return move;
    }
    // Truncation comes before the range checks: 205.9 shows item 205, and -0.5 is parked without a
    // notice.
    const double n = std::trunc(ReadNumber(text));
    if (n > ItemCount) {
        move.notice = QStringLiteral("پايان");
        move.renumber = ItemCount;
    } else if (n < 0) {
        move.notice = QStringLiteral("شروع");
        move.renumber = 1;
    } else {
        move.item = static_cast<int>(n); // 0: parked
    }
    return move;
}
