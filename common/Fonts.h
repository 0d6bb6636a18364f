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
QFont font(const QString& family, int pointSize, bool bold = false);
} // namespace Fonts
