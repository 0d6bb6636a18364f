/*
 * Turns a theme text into a number, the number into a skin file name, and that file's contents
 * into the window's style sheet.
 */
#include "Theme.h"

#include "Catalogue.h"
#include "ClassicNumber.h"

#include <QFile>
#include <QWidget>

#include <array>
#include <cmath>

QString SkinFileFor(double themeNumber, SkinTable table)
{
    static const std::array<const char*, 13> names{
        "chizh.skn",      "Green.skn",     "galaxy.skn",   "_temp.skn", "B-Studio.skn",
        "Mac.skn",        "Comander.skn",  "metallic.skn", "Paper.skn", "winaqua.skn",
        "office2007.skn", "OrionNext.skn", "Retro.skn"};
    const int last = table == SkinTable::Eleven ? 11 : 13;
    // Fractions and 0, which ReadNumber gives for text without a number, find no skin; 12 finds
    // one only in the longer table.
    if (themeNumber != std::floor(themeNumber) || themeNumber < 1 || themeNumber > last)
        return QString();
    const int n = static_cast<int>(themeNumber);
    if (n == 7 && table == SkinTable::Thirteen)
        return QStringLiteral("TopSecret.skn");
    return QString::fromLatin1(names.at(n - 1));
}

QString ApplyTheme(QWidget* window, const QString& themeText, SkinTable table)
{
    const QString file = SkinFileFor(ReadNumber(themeText), table);
    QString sheet;
    if (!file.isEmpty()) {
        // Found without regard to case, like the database files ("comander.SKN" is Comander.skn).
        QFile f(ResolvePath(file));
        if (f.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(f.readAll());
    }
    // Set even when empty, which clears a sheet applied earlier.
    if (window)
        window->setStyleSheet(sheet);
    // An empty skin file counts as none applied.
    return sheet.isEmpty() ? QString() : file;
}
