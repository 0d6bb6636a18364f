#pragma once

#include "Examinee.h"

#include <QString>
#include <QStringList>

#include <array>

// What a registration must hold before it is stored: the code (as IsAcceptableCode takes it) and every
// particular below, checked in this order, each with the notice that asks for it. The registration panel
// asks the user; the examinee store refuses a change that would leave one of them empty.
struct RequiredParticular
{
    QString Particulars::*member;
    const char16_t* missing; // the notice when it is missing
};

inline const std::array<RequiredParticular, 8> RequiredParticulars{{
    {&Particulars::Code, u"کد آزمودني را وارد کنيد"},
    {&Particulars::FName, u"نام آزمودني را وارد کنيد"},
    {&Particulars::LName, u"نام خانوادگي آزمودني را وارد کنيد"},
    {&Particulars::Jens, u"جنسيت آزمودني را مشخص کنيد"},
    {&Particulars::Sen, u"سن آزمودني را وارد کنيد"},
    {&Particulars::Taahol, u"وضعيت تاهل آزمودني را مشخص کنيد"},
    {&Particulars::Group, u"گروه را مشخص کنيد"},
    {&Particulars::Tahsil, u"ميزان تحصيلات آزمودني را وارد کنيد"},
}};

// The choices the registration offers for sex, marital status and group, in the order its lists show them.
namespace RegistrationChoices {
inline const QStringList Sex{QStringLiteral("مرد"), QStringLiteral("زن")};
inline const QStringList Marital{QStringLiteral("مجرد"), QStringLiteral("متأهل"), QStringLiteral("مطلقه"),
                                 QStringLiteral("بيوه")};
inline const QStringList Groups{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")};
} // namespace RegistrationChoices

// Whether the registration would take this value for the particular: the code by IsAcceptableCode, the
// rest when not empty.
bool IsGivenParticular(const RequiredParticular& rule, const Particulars& examinee);

// The first required particular the registration refuses, nullptr when it takes them all.
const RequiredParticular* MissingParticular(const Particulars& examinee);
