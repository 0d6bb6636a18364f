#include "ItemBank.h"

#include "ItemTexts.h"

#include <QStringList>

// The texts are compiled in from resources/items, all UTF-8:
//   items.txt         205 lines, line n is the text of item n, nothing else on the line (no number);
//   heading.txt       one line;
//   instructions.txt  one paragraph on one line.
// A trailing line break and a carriage return before it are not part of a text. The same items file fills
// the QUS rows of a newly made kelvra.adz.
QString ItemText(int n)
{
    const QStringList& items = CompiledItemTexts();
    if (n < 1 || n > ItemCount || n > items.size())
        return QString();
    return items.at(n - 1);
}

QString TestHeading()
{
    static const QString text = CompiledTextLines(QStringLiteral(":/items/heading.txt")).join(QLatin1Char(' '));
    return text;
}

QString TestInstructions()
{
    static const QString text = CompiledTextLines(QStringLiteral(":/items/instructions.txt")).join(QLatin1Char(' '));
    return text;
}
