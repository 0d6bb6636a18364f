#include "Fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#include <algorithm>

void Fonts::InstallSubstitutions()
{
    const QStringList naskh{QStringLiteral("Nazli"), QStringLiteral("Noto Naskh Arabic"),
                            QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")};
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                           QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic")};
    // insertSubstitutions() adds to the end of a name's list, and the lookup takes the first
    // installed entry, so the order here is the order of preference.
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

QString Fonts::installedFamily(const QString& named)
{
    // A name's first answer is kept, even when it was only the name itself.
    static QHash<QString, QString> chosen;
    const auto known = chosen.constFind(named);
    if (known != chosen.constEnd())
        return *known;
    // The machine's families in their own spelling, looked up by name: QFontDatabase::hasFamily would first
    // ask fontconfig what the name stands for, once per name, which costs more than the whole lookup.
    static const QStringList installed = QFontDatabase::families();
    auto find = [](const QString& name) {
        return std::find_if(installed.begin(), installed.end(),
                            [&](const QString& f) { return f.compare(name, Qt::CaseInsensitive) == 0; });
    };
    QString family = named;
    if (const auto it = find(named); it != installed.end()) {
        family = *it;
    } else {
        // With "B Nazanin" and "Nazli" absent and "Noto Naskh Arabic" present, the answer for "B
        // Nazanin" is "Noto Naskh Arabic".
        for (const QString& standIn : QFont::substitutes(named)) {
            if (const auto s = find(standIn); s != installed.end()) {
                family = *s;
                break;
            }
        }
    }
    chosen.insert(named, family);
    return family;
}

QFont Fonts::font(const QString& family, qreal points, bool bold)
{
    QFont f(installedFamily(family));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}
