#pragma once

#include "QuestionnaireLayout.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <array>

// What is stored of one examinee: the particulars of his row in IDE and the answers of his answer record.
// Plain values, no database: the examinee store reads and writes them, scoring and the windows use them.

// The particulars, field for field as table IDE names them.
struct Particulars
{
    QString Code;   // the examinee's key in IDE, Answer and B2; matched exactly, never trimmed
    QString FName;  // first name
    QString LName;  // last name
    QString Jens;   // sex: "مرد" or "زن"
    QString Sen;    // age, digits as typed
    QString Taahol; // marital status
    QString Tahsil; // education
    QString Date;   // registration date, Solar Hijri, 1402/08/05
    QString Time;   // occupation (the test window calls it the hour), free text
    QString Group;  // group letter "A" to "G"

    bool operator==(const Particulars& o) const;
    bool operator!=(const Particulars& o) const { return !(*this == o); }
};

// The fields of IDE that Particulars holds, in the table's order, with the member for each and the caption
// the registration labels it with (the exports' codebook and the history window show the same).
struct ParticularField
{
    const char* name;
    QString Particulars::*member;
    QString caption;
};
inline const std::array<ParticularField, 10> ParticularFields{{
    {"Code", &Particulars::Code, QStringLiteral("کد")},
    {"FName", &Particulars::FName, QStringLiteral("نام")},
    {"LName", &Particulars::LName, QStringLiteral("نام خانوادگي")},
    {"Jens", &Particulars::Jens, QStringLiteral("جنس")},
    {"Sen", &Particulars::Sen, QStringLiteral("سن")},
    {"Taahol", &Particulars::Taahol, QStringLiteral("تاهل")},
    {"Tahsil", &Particulars::Tahsil, QStringLiteral("تحصيلات")},
    {"Date", &Particulars::Date, QStringLiteral("تاريخ")},
    {"Time", &Particulars::Time, QStringLiteral("شغل")},
    {"Group", &Particulars::Group, QStringLiteral("گروه")},
}};

inline bool Particulars::operator==(const Particulars& o) const
{
    for (const ParticularField& f : ParticularFields) {
        if (this->*f.member != o.*f.member)
            return false;
    }
    return true;
}

// One stored answer, each kind kept apart: unanswered (the field empty or null), the answer-sheet's 0
// (answered, value 0), a rating from 1 to 6, or any other text exactly as it was found.
class StoredAnswer
{
public:
    enum class Kind
    {
        Unanswered,
        Zero,
        Rated,
        Other,
    };

    StoredAnswer() = default;
    // The answer a field's text stands for; the empty text is unanswered.
    static StoredAnswer fromText(const QString& stored)
    {
        if (stored.isEmpty())
            return StoredAnswer();
        if (stored.size() == 1 && stored.at(0) >= QLatin1Char('0') &&
            stored.at(0) <= QLatin1Char('0' + Questionnaire::HighestAnswer))
            return StoredAnswer(stored.at(0) == QLatin1Char('0') ? Kind::Zero : Kind::Rated, stored);
        return StoredAnswer(Kind::Other, stored);
    }
    // A rating 1 to 6; any other number is unanswered.
    static StoredAnswer rated(int value)
    {
        return value >= 1 && value <= Questionnaire::HighestAnswer
                   ? StoredAnswer(Kind::Rated, QString::number(value))
                   : StoredAnswer();
    }
    static StoredAnswer zero() { return StoredAnswer(Kind::Zero, QStringLiteral("0")); }

    Kind kind() const { return m_kind; }
    bool answered() const { return m_kind != Kind::Unanswered; }
    // 1 to 6 for a rating, 0 for every other kind.
    int rating() const { return m_kind == Kind::Rated ? m_text.at(0).digitValue() : 0; }
    // Exactly as stored; empty when unanswered.
    const QString& text() const { return m_text; }

    bool operator==(const StoredAnswer& o) const { return m_kind == o.m_kind && m_text == o.m_text; }
    bool operator!=(const StoredAnswer& o) const { return !(*this == o); }

private:
    StoredAnswer(Kind kind, const QString& text) : m_kind(kind), m_text(text) {}
    Kind m_kind = Kind::Unanswered;
    QString m_text;
};

// New answers by item number, for a save that writes only what changed.
using AnswerChanges = QMap<int, StoredAnswer>;

// The answers of one examinee's answer record, items 1 to 205, and which of its two rows exist.
class ExamineeAnswers
{
public:
    // Unanswered for a number that is no item.
    const StoredAnswer& at(int item) const
    {
        static const StoredAnswer none;
        return Questionnaire::IsItem(item) ? m_answers[item - 1] : none;
    }
    // Items outside 1 to 205 are ignored.
    void set(int item, const StoredAnswer& answer)
    {
        if (Questionnaire::IsItem(item))
            m_answers[item - 1] = answer;
    }
    void apply(const AnswerChanges& changes)
    {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            set(it.key(), it.value());
    }

    // Whether the row of Answer (items 1 to 102) and the row of B2 (items 103 to 205) are stored.
    bool firstHalfStored = false;
    bool secondHalfStored = false;

private:
    std::array<StoredAnswer, Questionnaire::ItemCount> m_answers;
};

// The mark of an examinee whose answer sheet was typed a second time and settled against the paper.
struct Verification
{
    QDateTime at;       // when it was settled, in UTC
    QString user;       // the computer's user who settled it
    int mismatches = 0; // items on which the two typings disagreed
};
