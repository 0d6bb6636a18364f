/*
 * Reads a compiled-in UTF-8 text file into a list of lines, and keeps the item list after its
 * first use.
 */
#include "ItemTexts.h"

#include <QFile>

QStringList CompiledTextLines(const QString& resource)
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // Splitting "a\n" gives "a" and an empty piece; only that last piece goes, so blank lines
    // further up keep the numbering.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

const QStringList& CompiledItemTexts()
{
    static const QStringList texts = CompiledTextLines(QStringLiteral(":/items/items.txt"));
    return texts;
}
