/*
 * Moves one position through the text, undoing quotes into a single buffer and noting where each
 * field ends; the field views are cut from that buffer once the record is complete. Those views
 * hold only until the following next(), which empties the buffer. An error is final until
 * rewind(): the position goes to the end and each later next() answers Malformed again. Counting
 * the records is a separate pass that leaves the reading position alone.
 */
#include "CsvReader.h"

#include <sys/mman.h>
#include <unistd.h>

CsvReader::CsvReader(QByteArrayView text, bool mappedFile) : m_text(text), m_mapped(mappedFile)
{
    if (m_text.startsWith(QByteArrayView("\xEF\xBB\xBF")))
        m_start = 3;
    rewind();
}

void CsvReader::releaseBehind()
{
    // Every field is copied out of the text, so nothing points behind the reading position.
    constexpr qsizetype Step = 4 << 20;
    if (!m_mapped || m_pos - m_released < Step)
        return;
    const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
    // Rounded down, so the page being read stays and the next release starts on a page boundary,
    // as madvise requires. With 4096-byte pages, position 4,200,000 releases up to 4,198,400.
    const qsizetype upTo = (m_pos / page) * page;
    if (upTo > m_released)
        ::madvise(const_cast<char*>(m_text.data()) + m_released, size_t(upTo - m_released), MADV_DONTNEED);
    m_released = upTo;
}

void CsvReader::rewind()
{
    m_released = 0;
    m_pos = m_start;
    m_line = 1;
    m_recordLine = 0;
    // Without this next() would go on answering Malformed. The expected count is kept, as the text
    // is the same.
    m_error.clear();
}

CsvReader::Step CsvReader::malformed(qint64 line, const QString& what)
{
    m_error = QStringLiteral("line %1: %2").arg(line).arg(what);
    m_pos = m_text.size();
    return Step::Malformed;
}

// LF, CR LF, or a CR that ends the text.
bool CsvReader::lineEndAt(qsizetype pos) const
{
    const qsizetype n = m_text.size();
    // pos must lie inside the text. A CR followed by anything but LF is ordinary field content.
    return m_text[pos] == '\n' || (m_text[pos] == '\r' && (pos + 1 == n || m_text[pos + 1] == '\n'));
}

CsvReader::Step CsvReader::next()
{
    m_fields.clear();
    m_ends.clear();
    m_buffer.clear();
    const qsizetype n = m_text.size();
    const char* t = m_text.data();
    if (!m_error.isEmpty())
        return Step::Malformed;
    while (m_pos < n && lineEndAt(m_pos)) {
        m_pos += t[m_pos] == '\r' && m_pos + 1 < n ? 2 : 1;
        ++m_line;
    }
    if (m_pos >= n)
        return Step::End;
    m_recordLine = m_line;
    while (true) {
        if (m_pos < n && t[m_pos] == '"') {
            // Line breaks inside the quotes advance m_line, so the opening line is kept for
            // reporting a quote never closed.
            const qint64 opened = m_line;
            ++m_pos;
            while (true) {
                if (m_pos >= n)
                    return malformed(opened, QStringLiteral("a quoted field is never closed"));
                const char c = t[m_pos++];
                if (c == '"') {
                    if (m_pos < n && t[m_pos] == '"') {
                        m_buffer += '"';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                if (c == '\n')
                    ++m_line;
                m_buffer += c;
            }
            if (m_pos < n && t[m_pos] != ',' && !lineEndAt(m_pos))
                return malformed(m_line, QStringLiteral("text after the closing quote of a field"));
        } else {
            const qsizetype from = m_pos;
            while (m_pos < n && t[m_pos] != ',' && t[m_pos] != '"' && !lineEndAt(m_pos))
                ++m_pos;
            if (m_pos < n && t[m_pos] == '"')
                return malformed(m_line,
                                 QStringLiteral("a quote inside a field that does not begin with one"));
            m_buffer.append(t + from, m_pos - from);
        }
        // Empty fields are noted too: a,,b gives the ends 1, 1, 2. After a comma that ends the
        // text, the loop runs once more and adds an empty last field.
        m_ends.push_back(m_buffer.size());
        if (m_pos >= n)
            break;
        if (t[m_pos] == ',') {
            ++m_pos;
            continue;
        }
        m_pos += t[m_pos] == '\r' && m_pos + 1 < n ? 2 : 1;
        ++m_line;
        break;
    }
    qsizetype from = 0;
    // Cut only now, because the buffer may move in memory while it grows.
    for (const qsizetype end : std::as_const(m_ends)) {
        m_fields.push_back(QByteArrayView(m_buffer.constData() + from, end - from));
        from = end;
    }
    releaseBehind();
    return Step::Record;
}

void CsvReader::countRecords()
{
    // A record ends at a line end outside quotes; blank lines are none.
    const char* t = m_text.data();
    const qsizetype n = m_text.size();
    qint64 records = 0;
    bool quoted = false;
    bool blank = true;
    for (qsizetype i = m_start; i < n; ++i) {
        const char c = t[i];
        if (c == '"') {
            // A doubled quote flips this twice, so the state is right again after it.
            quoted = !quoted;
            blank = false;
        } else if (c == '\r') {
            continue; // a line end's, or a field's own
        } else if (!quoted && c == '\n') {
            if (!blank)
                ++records;
            blank = true;
        } else {
            blank = false;
        }
    }
    // The last record may have no line end.
    if (!blank)
        ++records;
    m_expected = records;
    if (m_mapped && n > 0) {
        // The pages read for the count are let go again; the reading brings them back as it goes.
        const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
        ::madvise(const_cast<char*>(t), size_t((n / page) * page), MADV_DONTNEED);
    }
}
