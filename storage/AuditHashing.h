#pragma once

// The chain's hashing, shared by the trail's writer (AuditTrail.cpp) and the two stores' walkers
// (FileBackend.cpp, ServerBackend.cpp); not for use outside the storage layer.

#include <QByteArray>

namespace AuditHashing {
// The canonical encoding of one cell, appended to the bytes to be hashed: 0 for NULL; 1, the length in 4
// bytes big-endian and the UTF-8 bytes for a value. Lengths keep "ab"+"c" apart from "a"+"bc", the marker
// NULL apart from "".
inline void addCell(QByteArray* out, const char* bytes, qsizetype size, bool null)
{
    if (null) {
        out->append('\0');
        return;
    }
    const quint32 n = quint32(size);
    const char head[5] = {'\1', char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    out->append(head, 5);
    out->append(bytes, size);
}

// SHA-256 of the encoded bytes as 64 lower-case hex digits.
void sha256Hex(const QByteArray& encoded, char hex[64]);

// The cells a row's hash covers: ID to New.
inline constexpr int HashedCells = 9;
} // namespace AuditHashing
