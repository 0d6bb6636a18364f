/*
 * Walks the arguments once from left to right, splits each into option and value, and lets the
 * grammar decide whether a value is due before take sees it. The first refusal stops the walk, so
 * options before it have already reached take.
 */
#include "CommandLine.h"

namespace CommandLine {

bool Read(const QStringList& arguments, const Grammar& grammar, Outcome& outcome, const Take& take)
{
    const auto refuse = [&](const QString& why) {
        outcome.error = why;
        return false;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        QString option = arguments[i];
        QString value;
        bool hasValue = false;
        // --option=value as well as --option value.
        if (const int eq = option.indexOf(QLatin1Char('=')); option.startsWith(QLatin1String("--")) && eq > 0) {
            // The value is cut out before option is shortened. The split is at the first '=', so
            // "--x=a=b" gives "--x" and "a=b", and "--x=" counts as having a value, an empty one.
            value = option.mid(eq + 1);
            option = option.left(eq);
            hasValue = true;
        }
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            outcome.help = true;
            return false;
        }
        if (grammar.flags.contains(option)) {
            if (hasValue)
                return refuse(QStringLiteral("%1 takes no value").arg(option));
        } else if (grammar.valued.contains(option)) {
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    return refuse(QStringLiteral("%1 needs a value").arg(option));
                // The next argument is consumed whatever it looks like, even "--help".
                value = arguments[++i];
            }
        } else {
            return refuse(grammar.unknown ? grammar.unknown(option, arguments[i])
                                          : QStringLiteral("unknown argument: %1").arg(arguments[i]));
        }
        if (const QString why = take(option, value); !why.isEmpty())
            return refuse(why);
    }
    return true;
}

} // namespace CommandLine
