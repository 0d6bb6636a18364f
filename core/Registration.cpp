/*
 * Tests an examinee's particulars against the RequiredParticulars table, stopping at the first one
 * refused.
 */
#include "Registration.h"

#include "ExamineeCode.h"

bool IsGivenParticular(const RequiredParticular& rule, const Particulars& examinee)
{
    const QString& value = examinee.*rule.member;
    return rule.member == &Particulars::Code ? IsAcceptableCode(value) : !value.isEmpty();
}

const RequiredParticular* MissingParticular(const Particulars& examinee)
{
    for (const RequiredParticular& rule : RequiredParticulars) {
        if (!IsGivenParticular(rule, examinee))
            return &rule;
    }
    // A non-null result points into the table itself, so it stays valid after the call.
    return nullptr;
}
