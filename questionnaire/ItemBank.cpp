#include "ItemBank.h"

#include <QFile>
#include <QStringList>

// The texts are compiled in from resources/items, all UTF-8:
//   items.txt         205 lines, line n is the text of item n, nothing else on the line (no number);
//   heading.txt       one line;
//   instructions.txt  one paragraph on one line.
// A trailing line break and a carriage return before it are not part of a text. The same items file fills
// the QUS rows of a newly made kelvra.adz.
namespace {
QStringList linesOf(const QString& resource)
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

const QStringList& items()
{
    static const QStringList texts = linesOf(QStringLiteral(":/items/items.txt"));
    return texts;
}
} // namespace

QString ItemText(int n)
{
    if (n < 1 || n > ItemCount || n > items().size())
        return QString();
    return items().at(n - 1);
}

QString TestHeading()
{
    static const QString text = linesOf(QStringLiteral(":/items/heading.txt")).join(QLatin1Char(' '));
    return text;
}

QString TestInstructions()
{
    static const QString text = linesOf(QStringLiteral(":/items/instructions.txt")).join(QLatin1Char(' '));
    return text;
}
