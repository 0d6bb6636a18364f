#pragma once

#include <QFont>
#include <QString>

// The font names the windows are written with. Where a machine lacks them, free Persian fonts stand in,
// so every text stays shaped and legible.
namespace Fonts {
inline const QString Nazanin = QStringLiteral("B Nazanin");
inline const QString Titr = QStringLiteral("B Titr");
inline const QString Mitra = QStringLiteral("B Mitra");
inline const QString ArabicTransparent = QStringLiteral("Arabic Transparent");
inline const QString Tahoma = QStringLiteral("Tahoma");
inline const QString MsSansSerif = QStringLiteral("MS Sans Serif");
inline const QString Arial = QStringLiteral("Arial");

// Registers the stand-ins; call once before the first window.
void InstallSubstitutions();
// The named family when the machine has it, else the first of its stand-ins that it has (the named one
// when it has none). Asking for a family that is there spares Qt a search through every installed font
// for a name that is not, twice for each font of a window; the text looks the same. GUI thread.
QString installedFamily(const QString& named);
// A font of the named family, or its stand-in; sizes such as 8.25 and 14.25 points are kept as given.
QFont font(const QString& family, qreal points, bool bold = false);
} // namespace Fonts
