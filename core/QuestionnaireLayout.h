#pragma once

#include <QString>
#include <QStringView>

#include <array>

// The shape of the questionnaire, stated once: how many items there are, which table of the examinee file
// holds the answer of each, and the 16 scales with their items and maxima. Storage, scoring, the windows
// and the backup check all take it from here.
namespace Questionnaire {

constexpr int ItemCount = 205;
// The answer record is split in two rows: items 1 to FirstHalfLast in table Answer, the rest in table B2.
constexpr int FirstHalfLast = 102;
constexpr int SecondHalfFirst = FirstHalfLast + 1;
// The highest answer value; a scale's maximum raw score is this times its number of items.
constexpr int HighestAnswer = 6;
constexpr int ScaleCount = 16;

inline const QString FirstHalfTable = QStringLiteral("Answer");
inline const QString SecondHalfTable = QStringLiteral("B2");

constexpr bool IsItem(int item)
{
    return item >= 1 && item <= ItemCount;
}
// Whether item is kept in the first half (table Answer); 0, the test window's parked state, counts there.
constexpr bool InFirstHalf(int item)
{
    return item < SecondHalfFirst;
}
// The table that holds item n: Answer when n is below 103 (0 included), B2 above.
inline QString AnswerTableOf(int item)
{
    return InFirstHalf(item) ? FirstHalfTable : SecondHalfTable;
}
// The field of item n in its table: n in decimal, without leading zeros ("7", "102", "103").
inline QString AnswerFieldOf(int item)
{
    return QString::number(item);
}

// The answer record's two halves: 0 the row of Answer, 1 the row of B2, and the items each holds.
constexpr int HalfCount = 2;
struct Half
{
    int firstItem;
    int lastItem;
    int itemCount() const { return lastItem - firstItem + 1; }
};
constexpr Half HalfItems(int half)
{
    return half == 0 ? Half{1, FirstHalfLast} : Half{SecondHalfFirst, ItemCount};
}
// The half that holds item n (0 for 0, the test window's parked state).
constexpr int HalfOf(int item)
{
    return InFirstHalf(item) ? 0 : 1;
}
inline QString HalfTable(int half)
{
    return half == 0 ? FirstHalfTable : SecondHalfTable;
}

struct Scale
{
    int index;
    QStringView code;
    QStringView caption;      // as the scoring window writes it
    QStringView chartCaption; // charts 2 and 3 and the item-lists report: "is" without blanks at the hyphen
    int firstItem;
    int lastItem;
    int itemCount;
    int maximum; // six points per item; the divisor of the percentage score
};

// The 16 scales in their fixed order; every score box, chart row and report row follows it.
inline constexpr std::array<Scale, ScaleCount> Scales{{
    {0, u"ed", u"ed /محروميت هيجاني", u"ed /محروميت هيجاني", 1, 9, 9, 54},
    {1, u"ab", u"ab / رهاشدگي", u"ab / رهاشدگي", 10, 27, 18, 108},
    {2, u"ma", u"ma / بي اعتمادي بد رفتاري", u"ma / بي اعتمادي بد رفتاري", 28, 44, 17, 102},
    {3, u"si", u"si /انزواي اجتماعي", u"si /انزواي اجتماعي", 45, 54, 10, 60},
    {4, u"ds", u"ds /نقص - شرم", u"ds /نقص - شرم", 55, 69, 15, 90},
    {5, u"su", u"su /ناخوشايندي اجتماعي", u"su /ناخوشايندي اجتماعي", 70, 78, 9, 54},
    {6, u"fa", u"fa /شکست", u"fa /شکست", 79, 87, 9, 54},
    {7, u"di", u"di /وابستگي - بي کفايتي", u"di /وابستگي - بي کفايتي", 88, 102, 15, 90},
    {8, u"vh", u"vh/ آسيب پذيري در برابر ضرر و بيماري", u"vh/ آسيب پذيري در برابر ضرر و بيماري", 103, 116, 14,
     84},
    {9, u"em", u"em / گرفتار", u"em / گرفتار", 117, 127, 11, 66},
    {10, u"sb", u"sb / اطاعت", u"sb / اطاعت", 128, 137, 10, 60},
    {11, u"ss", u"ss / ايثار", u"ss / ايثار", 138, 154, 17, 102},
    {12, u"ei", u"ei /بازداري هيجاني", u"ei /بازداري هيجاني", 155, 163, 9, 54},
    {13, u"us", u"us /معيارهاي سرسختانه", u"us /معيارهاي سرسختانه", 164, 179, 16, 96},
    {14, u"et", u"et / استحقاق", u"et / استحقاق", 180, 190, 11, 66},
    {15, u"is", u"is /خويشتن داري - خودانضباطي ناکافي", u"is /خويشتن داري-خودانضباطي ناکافي", 191, 205, 15,
     90},
}};

namespace Detail {
constexpr bool scalesAreConsistent()
{
    int next = 1;
    for (int k = 0; k < ScaleCount; ++k) {
        const Scale& s = Scales[k];
        if (s.index != k || s.firstItem != next || s.itemCount != s.lastItem - s.firstItem + 1 ||
            s.maximum != HighestAnswer * s.itemCount)
            return false;
        next = s.lastItem + 1;
    }
    return next == ItemCount + 1;
}
} // namespace Detail
static_assert(Detail::scalesAreConsistent(), "the scale ranges must cover every item in order");
static_assert(FirstHalfLast > 0 && FirstHalfLast < ItemCount, "both halves of the answer record hold items");

// The scale whose range holds the item, -1 for a number that is no item.
constexpr int ScaleOfItem(int item)
{
    for (const Scale& s : Scales) {
        if (item >= s.firstItem && item <= s.lastItem)
            return s.index;
    }
    return -1;
}

} // namespace Questionnaire
