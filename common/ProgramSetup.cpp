/*
 * Sets Qt's application-wide layout direction and quit rule, then installs font substitutions.
 */
#include "ProgramSetup.h"

#include "Fonts.h"

#include <QApplication>

void PrepareApplication()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setQuitOnLastWindowClosed(false);
    Fonts::InstallSubstitutions();
}
