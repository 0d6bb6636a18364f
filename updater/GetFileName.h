#pragma once

#include <QString>

// The file name at the end of an http:// or https:// address, or an empty text when the address has none:
// the part after the last "/" before the final character, provided it holds a "." before its own final
// character. "http://host/Soft/setup.exe" gives "setup.exe"; "http://host/Soft/" gives "".
QString GetFileName(const QString& address);
