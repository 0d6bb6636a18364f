#include "Fonts.h"

#include <QStringList>

void Fonts::InstallSubstitutions()
{
    const QStringList naskh{QStringLiteral("Nazli"), QStringLiteral("Noto Naskh Arabic"),
                            QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")};
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                           QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic")};
    QFont::insertSubstitutions(Nazanin, naskh);
    QFont::insertSubstitutions(Mitra, naskh);
    QFont::insertSubstitutions(Titr, {QStringLiteral("Titr"), QStringLiteral("Noto Kufi Arabic"),
                                      QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(ArabicTransparent,
                               {QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(Tahoma, {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(MsSansSerif, sans);
    QFont::insertSubstitutions(Arial, sans);
}

QFont Fonts::font(const QString& family, int pointSize, bool bold)
{
    QFont f(family, pointSize);
    f.setBold(bold);
    return f;
}
