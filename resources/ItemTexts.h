#pragma once

#include <QStringList>

// The compiled-in item texts, line n the text of item n (resources/items/items.txt, UTF-8), read once:
// the test window shows them and a new kelvra.adz, on a file or a server, is filled from them. A trailing
// line break and a carriage return before a line break are not part of a text. Empty when the resource
// is missing.
const QStringList& CompiledItemTexts();
// The lines of a compiled-in text file (":/items/heading.txt"), read as the item texts are.
QStringList CompiledTextLines(const QString& resource);
