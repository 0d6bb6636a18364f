#pragma once

#include "QuestionnaireLayout.h"

#include <QString>

// The built-in item texts the on-screen test shows, and the heading and instructions of its first page.
constexpr int ItemCount = Questionnaire::ItemCount;

// The text of item n, 1 to 205; empty for any other number.
QString ItemText(int n);
// One line naming the therapeutic approach the questionnaire belongs to.
QString TestHeading();
// The paragraph that tells the examinee how to answer.
QString TestInstructions();
