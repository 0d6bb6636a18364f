/*
 * Hands the notice on to Dialogs, which shows or records it.
 */
#include "Notice.h"

#include "Dialogs.h"

void ShowNotice(QWidget* window, const QString& text, int intervalMs)
{
    Dialogs::notice(window, text, intervalMs);
}
