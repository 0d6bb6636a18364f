#pragma once

#include <QString>

class QWidget;

// Which theme-number-to-skin table a window uses.
enum class SkinTable
{
    Eleven,   // 7 is Comander.skn
    Thirteen, // 7 is TopSecret.skn, plus 12 and 13
};

// The skin file for a theme number, empty when the number is not exactly one of the table's entries.
QString SkinFileFor(double themeNumber, SkinTable table);

// Loads the skin file chosen by the theme text (the window's hidden TH box) from the current directory,
// its name matched without regard to case, and applies it to the window. With no entry, or a file that is
// missing or unreadable, the window keeps the default look. Returns the file name that was applied, empty
// when none was.
QString ApplyTheme(QWidget* window, const QString& themeText, SkinTable table);
