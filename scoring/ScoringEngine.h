#pragma once

#include <QString>
#include <QStringView>

#include <array>

// Scoring of one examinee's 205 stored answers on the 16 scales. Pure computation: no widget, no database.
namespace Scoring {

constexpr int ItemCount = 205;
constexpr int ScaleCount = 16;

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
inline constexpr std::array<Scale, ScaleCount> ScaleTable{{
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

// The scale whose item range holds the item, -1 for an item outside 1 to 205.
[[nodiscard]] int ScaleOfItem(int item);

// One examinee's stored answers, items 1 to 205, each as the text of its field (null or empty when
// unanswered).
class AnswerRecord
{
public:
    // Items outside 1 to 205 are ignored.
    void set(int item, const QString& stored);
    [[nodiscard]] QString value(int item) const;

private:
    std::array<QString, ItemCount> m_values;
};

struct StoredValue
{
    bool answered; // false for empty text
    double value;  // the number the text begins with; 0 for text that is no number
};
// Empty text is unanswered; "0" is an answered item of value 0; text that is no number reads 0.
[[nodiscard]] StoredValue ReadStoredValue(const QString& stored);

// The score sheet of one examinee.
struct ScoreSheet
{
    std::array<int, ScaleCount> raw{};
    // Items rated 5 and 6, one entry per item in ascending order: a blank, the number, a comma (" 3, 7,").
    std::array<QString, ScaleCount> rated5;
    std::array<QString, ScaleCount> rated6;
    // Unanswered items in ascending order: a blank, the number, two blanks (" 12   150  ").
    QString unanswered;
    int unansweredCount = 0;
};

// The classification pass: the rated-5 and rated-6 lists, the unanswered list and count. Raw scores stay 0;
// the scoring window shows its unanswered warning before it asks for them.
[[nodiscard]] ScoreSheet ClassifyAnswers(const AnswerRecord& answers);
// The raw-score step: each scale's sum of its values, an unanswered item counting 0.
[[nodiscard]] std::array<int, ScaleCount> RawScores(const AnswerRecord& answers);
// Both steps.
[[nodiscard]] ScoreSheet ScoreAnswers(const AnswerRecord& answers);

// A raw score as the score boxes show it: plain decimal digits ("27", "0").
[[nodiscard]] QString RawScoreText(int raw);
// raw × 100 ÷ the scale's maximum, in double precision; 0 for a scale index outside 0 to 15.
[[nodiscard]] double PercentageScore(int scale, double raw);

} // namespace Scoring
