#include "Theme.h"

#include <QFile>
#include <QWidget>

#include <array>
#include <cmath>

double LeadingNumber(const QString& text)
{
    QString s;
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r'))
            s += c;
    }
    int i = 0;
    QString number;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        number += s.at(i++);
    bool point = false;
    bool digit = false;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += c;
            digit = true;
        } else if (c == QLatin1Char('.') && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digit)
        return 0;
    bool ok = false;
    const double v = number.toDouble(&ok);
    return ok ? v : 0;
}

QString SkinFileFor(double themeNumber, SkinTable table)
{
    static const std::array<const char*, 13> names{
        "chizh.skn",      "Green.skn",     "galaxy.skn",   "_temp.skn", "B-Studio.skn",
        "Mac.skn",        "Comander.skn",  "metallic.skn", "Paper.skn", "winaqua.skn",
        "office2007.skn", "OrionNext.skn", "Retro.skn"};
    const int last = table == SkinTable::Eleven ? 11 : 13;
    if (themeNumber != std::floor(themeNumber) || themeNumber < 1 || themeNumber > last)
        return QString();
    const int n = static_cast<int>(themeNumber);
    if (n == 7 && table == SkinTable::Thirteen)
        return QStringLiteral("TopSecret.skn");
    return QString::fromLatin1(names.at(n - 1));
}

QString ApplyTheme(QWidget* window, const QString& themeText, SkinTable table)
{
    const QString file = SkinFileFor(LeadingNumber(themeText), table);
    QString sheet;
    if (!file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(f.readAll());
    }
    if (window)
        window->setStyleSheet(sheet);
    return sheet.isEmpty() ? QString() : file;
}
