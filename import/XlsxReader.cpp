/*
 * Reads one sheet of an XLSX workbook as records of UTF-8 fields, each number turned into the text
 * its cell format shows. Opening reads the workbook's small parts and shared strings whole; the
 * sheet itself is inflated on a second thread and parsed piece by piece. Expat's handlers gather
 * cells into a row, finished rows queue up, and next() hands them out one at a time while copying
 * each to a temporary file. After a full reading, rewind() replays that file instead of parsing
 * again. The first failure is kept and ends the reading for good.
 */
#include "XlsxReader.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QTemporaryFile>

#include <expat.h>
#include <zip.h>

#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Names are read as written, a prefix and a colon before the local name where a part uses one (r:id);
// expat's namespace processing would cost a third more on a large sheet.
const char* LocalName(const char* name)
{
    // The part after the last colon: "r:id" gives "id", and a name without a colon comes back
    // whole.
    const char* local = name;
    for (const char* p = name; *p; ++p)
        if (*p == ':')
            local = p + 1;
    return local;
}

bool Is(const char* name, const char* local)
{
    return std::strcmp(LocalName(name), local) == 0;
}

// The value of an attribute by its local name (r:id is found as "id"), or nullptr.
const char* Attribute(const char** attributes, const char* local)
{
    for (int i = 0; attributes[i]; i += 2)
        if (Is(attributes[i], local))
            return attributes[i + 1];
    return nullptr;
}

// A sheet's text may carry characters XML cannot hold as _xHHHH_ (a carriage return as _x000D_, a literal
// "_x" as _x005F_x).
void AppendUnescaped(QByteArray& out, QByteArrayView text)
{
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // Start of the text not yet copied. An escape is 7 bytes long, and what it decodes to is not
    // scanned again: "_x005F_x000D_" becomes "_" followed by the plain "x000D_", so the result is
    // the literal "_x000D_".
    qsizetype from = 0;
    for (qsizetype i = 0; i + 6 < text.size(); ++i) {
        if (text[i] != '_' || text[i + 1] != 'x' || !hex(text[i + 2]) || !hex(text[i + 3]) || !hex(text[i + 4]) ||
            !hex(text[i + 5]) || text[i + 6] != '_')
            continue;
        out.append(text.data() + from, i - from);
        const char16_t unit = char16_t(QByteArray(text.data() + i + 2, 4).toUShort(nullptr, 16));
        out += QString(QChar(unit)).toUtf8();
        i += 6;
        from = i + 1;
    }
    out.append(text.data() + from, text.size() - from);
}

// How a cell's number format shows a number: as a spreadsheet's General does, with fixed places (000 pads
// a code, 0.00 two decimals, a percentage), or as a day.
struct NumberShape
{
    enum Kind
    {
        General,
        Fixed,
        Day,
    } kind = General;
    int integerDigits = 1;
    int decimals = 0;
    bool percent = false;
    QByteArray day; // y, m, d runs and literals; empty for the ISO form
};

// Reduces a format code to a NumberShape in two passes. The first builds plain: the first section
// only, with brackets and spacing marks dropped and a \x01 put before each literal byte. The
// second decides from the unmarked characters whether the format is General, a day or fixed
// places. For example [$-409]yyyy"/"mm becomes yyyy, a marked slash and mm, which is a day.
NumberShape ShapeOf(const QByteArray& formatCode)
{
    // The first section is for positive numbers and, without others, for all.
    QByteArray plain;
    bool quoted = false;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const char c = formatCode[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Tested before the semicolon and the bracket, so that inside quotes both are plain text
        // and neither ends the section nor starts a skip.
        if (quoted) {
            plain += '\x01' + QByteArray(1, c);
            continue;
        }
        if (c == ';')
            break;
        if (c == '\\' && i + 1 < formatCode.size()) {
            plain += '\x01' + QByteArray(1, formatCode[++i]);
        } else if (c == '[') {
            // Colours, conditions and locales stand in brackets; none of them changes the digits
            // shown.
            while (i < formatCode.size() && formatCode[i] != ']')
                ++i;
        } else if ((c == '_' || c == '*') && i + 1 < formatCode.size()) {
            // An underscore leaves a space as wide as the next character and an asterisk repeats
            // it as filling, so that character is no part of the value.
            ++i;
        } else {
            plain += c;
        }
    }
    NumberShape shape;
    // Lowering the case keeps the length, so an index into lower is also one into plain, from
    // which literals are taken with their own case.
    const QByteArray lower = plain.toLower();
    if (lower.isEmpty() || lower == "general" || lower == "@")
        return shape;
    bool day = false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        // A marked literal is stepped over with its mark, so a quoted word such as "days" does not
        // turn a number into a date.
        if (lower[i] == '\x01') {
            ++i;
            continue;
        }
        if (std::strchr("ymdhs", lower[i]))
            day = true;
    }
    if (day) {
        shape.kind = NumberShape::Day;
        for (qsizetype i = 0; i < lower.size(); ++i) {
            const char c = lower[i];
            if (c == '\x01') {
                shape.day += '\x01';
                shape.day += plain[++i];
            } else if (c == 'h' || c == 's' || c == 'a' || c == 'e' || c == 'g' || c == 'b') {
                shape.day.clear(); // a time of day or an era: the ISO day instead
                return shape;
            } else {
                shape.day += std::strchr("ymd", c) ? c : c == ' ' ? ' ' : plain[i];
            }
        }
        return shape;
    }
    if (lower.contains('e'))
        return shape; // scientific: General is as near as matters
    shape.kind = NumberShape::Fixed;
    shape.percent = lower.contains('%');
    const qsizetype point = lower.indexOf('.');
    // Zeros before the point are the least number of digits shown: "0000" gives 4, so 42 is shown
    // as 0042, which keeps a code's leading zeros. "0.00%" gives 1 digit, 2 decimals and percent.
    shape.integerDigits = int(lower.left(point < 0 ? lower.size() : point).count('0'));
    if (point >= 0)
        for (qsizetype i = point + 1; i < lower.size(); ++i)
            if (lower[i] == '0' || lower[i] == '#' || lower[i] == '?')
                ++shape.decimals;
    return shape;
}

// The formats every workbook has without naming them.
QByteArray BuiltInFormat(int id)
{
    switch (id) {
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 14:
        return "mm-dd-yy";
    case 15:
        return "d-mmm-yy";
    case 16:
        return "d-mmm";
    case 17:
        return "mmm-yy";
    // Times all get the same code: ShapeOf answers an hour with the ISO day whatever follows it,
    // so the exact form makes no difference.
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 45:
    case 46:
    case 47:
        return "h:mm";
    default:
        return "General";
    }
}

QByteArray GeneralText(double v)
{
    // Whole numbers are written without an exponent; the bound also keeps the conversion to qint64
    // in range. Others get 15 significant digits, which hides binary rounding: 0.30000000000000004
    // is written as 0.3.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QByteArray::number(qint64(v));
    return QByteArray::number(v, 'g', 15);
}

// Gives a number as its cell shows it, so that a code or date typed as a number reaches the import
// as the text the user saw. A value that cannot be shown as a day falls back to GeneralText.
QByteArray Shown(double v, const NumberShape& shape, bool date1904)
{
    switch (shape.kind) {
    case NumberShape::General:
        return GeneralText(v);
    case NumberShape::Fixed: {
        // Rounds to the shape's decimals: 0.256 under "0%" is 25.6, shown as 26%.
        QByteArray text = QByteArray::number(shape.percent ? v * 100 : v, 'f', shape.decimals);
        const bool negative = text.startsWith('-');
        // The sign is taken off while the digits are padded and put back afterwards: -5 under
        // "000" becomes 5, 005, then -005.
        if (negative)
            text.remove(0, 1);
        const qsizetype point = text.indexOf('.');
        qsizetype digits = point < 0 ? text.size() : point;
        // A format with no zero before the point shows none: 0.5 under ".00" is .50, not 0.50.
        if (digits == 1 && text[0] == '0' && shape.integerDigits == 0 && point >= 0) {
            text.remove(0, 1);
            digits = 0;
        }
        if (digits < shape.integerDigits)
            text.prepend(QByteArray(shape.integerDigits - digits, '0'));
        // A value rounded to nothing loses its sign: -0.001 under "0.00" is 0.00. Only zeros and a
        // point are left in the text then, which is what the count compares.
        if (negative && text.count('0') + text.count('.') != text.size())
            text.prepend('-');
        if (shape.percent)
            text += '%';
        return text;
    }
    case NumberShape::Day: {
        // The whole part counts days and the fraction is the time of day, hence the floor. Day
        // zero of the usual system is put at 30 December 1899 because spreadsheets count a 29
        // February 1900 that never was: 61 is 1 March 1900 and 45000 is 15 March 2023.
        const QDate day = (date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30)).addDays(qint64(std::floor(v)));
        if (!day.isValid())
            return GeneralText(v);
        if (shape.day.isEmpty())
            return day.toString(Qt::ISODate).toLatin1();
        QByteArray text;
        for (qsizetype i = 0; i < shape.day.size();) {
            const char c = shape.day[i];
            if (c == '\x01') {
                text += shape.day[i + 1];
                i += 2;
                continue;
            }
            // Equal letters are taken as one run, whose length chooses the form. 45000 under
            // "yyyy/mm/dd" gives runs of 4, 2 and 2 and the text 2023/03/15; a single m gives 3,
            // and 12 in December, as padding does not cut.
            qsizetype run = 1;
            while (i + run < shape.day.size() && shape.day[i + run] == c)
                ++run;
            const auto padded = [](int n, int width) {
                return QByteArray::number(n).rightJustified(width, '0');
            };
            if (c == 'y')
                text += run >= 3 ? padded(day.year(), 4) : padded(day.year() % 100, 2);
            else if (c == 'm' && run <= 2)
                text += padded(day.month(), int(run));
            else if (c == 'd' && run <= 2)
                text += padded(day.day(), int(run));
            else if (c == 'm' || c == 'd')
                return day.toString(Qt::ISODate).toLatin1(); // a month's or a weekday's name
            else
                text += QByteArray(run, c);
            i += run;
        }
        return text;
    }
    }
    return GeneralText(v);
}

// A column's letters (A, Z, AA, ...) as its index from 0, or -1.
int ColumnOf(const char* reference)
{
    // Letters are digits in base 26 with A as 1, and the result is moved down by one: AB12 is 1,
    // then 1 * 26 + 2 = 28, so index 27. Reading stops at the row number. XFD, the last column a
    // sheet has, gives 16383.
    int column = 0;
    int letters = 0;
    for (const char* p = reference; *p; ++p) {
        const char c = *p;
        if (c >= 'A' && c <= 'Z')
            column = column * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            column = column * 26 + (c - 'a' + 1);
        else
            break;
        if (++letters > 3)
            return -1;
    }
    return letters ? column - 1 : -1;
}

// The fields' text lies end to end in bytes, and field k runs from ends[k - 1] (0 for the first)
// to ends[k]. Fields "A1", "" and "7" are stored as "A17" with ends 2, 2, 3, so an empty field
// costs no bytes but still has its end.
struct Row
{
    qint64 number = 0;
    QByteArray bytes;
    QVector<qsizetype> ends;
};

// One zip entry run through expat as it is inflated. The handlers see user.
class EntryParse
{
public:
    EntryParse(zip_t* zip, const QByteArray& name) : m_zip(zip), m_name(name) {}
    ~EntryParse() { close(); }

    // Opens the entry; false when the workbook has none of that name. With inflateAhead the entry is
    // inflated on a thread of its own, a few pieces ahead of the parse (for the sheet, whose inflating is
    // a tenth of its reading).
    bool open(void* user, XML_StartElementHandler start, XML_EndElementHandler end, XML_CharacterDataHandler text,
              bool inflateAhead = false)
    {
        close();
        // The exact name is tried first; the lookup that ignores case serves workbooks whose parts
        // are stored in other capitals than they are referred to.
        zip_int64_t index = zip_name_locate(m_zip, m_name.constData(), 0);
        if (index < 0)
            index = zip_name_locate(m_zip, m_name.constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return false;
        m_entry = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!m_entry)
            return false;
        m_parser = XML_ParserCreate(nullptr);
        XML_SetUserData(m_parser, user);
        XML_SetElementHandler(m_parser, start, end);
        XML_SetCharacterDataHandler(m_parser, text);
        m_done = false;
        if (inflateAhead)
            m_ahead = std::make_unique<Inflater>(m_entry);
        return true;
    }

    // Inflates and parses the next piece: false at the end or on an error (error() says which).
    bool step()
    {
        // Once the end was reached or an error set, nothing more may be asked of the inflater: its
        // thread has ended and take() would wait for a piece that never comes.
        if (m_done || !m_entry || !m_error.isEmpty())
            return false;
        if (m_ahead) {
            const Inflater::Piece piece = m_ahead->take();
            if (piece.got < 0) {
                m_error = QStringLiteral("%1 is damaged (%2)").arg(QString::fromUtf8(m_name), piece.error);
                return false;
            }
            // The empty last piece still goes to expat, marked as final, so that a document broken
            // off in the middle is reported as an error.
            m_done = piece.got == 0;
            return parsed(XML_Parse(m_parser, piece.bytes.constData(), int(piece.got), m_done));
        }
        // The entry is inflated straight into expat's own buffer, which spares a copy.
        void* buffer = XML_GetBuffer(m_parser, Piece);
        if (!buffer) {
            m_error = QStringLiteral("out of memory reading %1").arg(QString::fromUtf8(m_name));
            return false;
        }
        const zip_int64_t got = zip_fread(m_entry, buffer, Piece);
        if (got < 0) {
            m_error = QStringLiteral("%1 is damaged (%2)")
                          .arg(QString::fromUtf8(m_name), QString::fromUtf8(zip_file_strerror(m_entry)));
            return false;
        }
        m_done = got == 0;
        return parsed(XML_ParseBuffer(m_parser, int(got), m_done));
    }

    // Parses the whole entry; false on an error.
    bool run()
    {
        while (step()) {
        }
        return m_error.isEmpty();
    }

    // A handler found the content wrong: the parse stops with this reason.
    void fail(const QString& why)
    {
        // The first reason wins. Stopping the parser makes the running XML_Parse call return an
        // error, and parsed() then finds this reason already set.
        if (m_error.isEmpty())
            m_error = why;
        XML_StopParser(m_parser, XML_FALSE);
    }

    bool done() const { return m_done; }
    const QString& error() const { return m_error; }

    void close()
    {
        // The inflater goes first: its destructor joins the thread, which may be reading m_entry
        // until then. Only after that may the entry be closed.
        m_ahead.reset();
        if (m_parser)
            XML_ParserFree(m_parser);
        if (m_entry)
            zip_fclose(m_entry);
        m_parser = nullptr;
        m_entry = nullptr;
        m_error.clear();
    }

private:
    // The entry's pieces inflated one after another on a thread of its own; a few are held at most. The
    // entry is read by that thread alone until it is stopped.
    class Inflater
    {
    public:
        struct Piece
        {
            QByteArray bytes;
            zip_int64_t got = 0; // 0 at the end, negative for damage (error says what)
            QString error;
        };

        explicit Inflater(zip_file_t* entry)
        {
            m_thread = std::thread([this, entry] {
                for (;;) {
                    Piece piece;
                    // Inside this class Piece names the struct, so the size constant needs its
                    // qualifier.
                    piece.bytes.resize(EntryParse::Piece);
                    piece.got = zip_fread(entry, piece.bytes.data(), zip_uint64_t(piece.bytes.size()));
                    if (piece.got < 0)
                        piece.error = QString::fromUtf8(zip_file_strerror(entry));
                    // The end and damage are both queued like any other piece, and the thread
                    // stops after either. The parse thus learns of them only after every piece
                    // before them.
                    const bool last = piece.got <= 0;
                    std::unique_lock<std::mutex> held(m_lock);
                    m_changed.wait(held, [this] { return m_stopping || m_ready.size() < Ahead; });
                    if (m_stopping)
                        return;
                    m_ready.push_back(std::move(piece));
                    m_changed.notify_all();
                    if (last)
                        return;
                }
            });
        }
        ~Inflater()
        {
            {
                const std::lock_guard<std::mutex> held(m_lock);
                // Changed under the lock so that a thread about to wait on a full queue cannot
                // miss it.
                m_stopping = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
        Piece take()
        {
            std::unique_lock<std::mutex> held(m_lock);
            m_changed.wait(held, [this] { return !m_ready.empty(); });
            Piece piece = std::move(m_ready.front());
            m_ready.pop_front();
            m_changed.notify_all();
            return piece;
        }

    private:
        // At most 8 pieces of 65536 bytes wait here, 512 KiB, however large the sheet is.
        static constexpr size_t Ahead = 8;
        std::mutex m_lock;
        std::condition_variable m_changed;
        std::deque<Piece> m_ready;
        bool m_stopping = false;
        std::thread m_thread;
    };

    // After a piece was parsed: false at the end or on an error.
    bool parsed(XML_Status status)
    {
        if (status != XML_STATUS_OK) {
            // A reason set by a handler through fail() says more than expat's bare "parsing
            // aborted", so it is kept.
            if (m_error.isEmpty())
                m_error = QStringLiteral("%1 is no well-formed XML (%2, at its line %3)")
                              .arg(QString::fromUtf8(m_name),
                                   QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser))))
                              .arg(XML_GetCurrentLineNumber(m_parser));
            XML_StopParser(m_parser, XML_FALSE);
            return false;
        }
        return !m_done;
    }

    static constexpr int Piece = 1 << 16;
    std::unique_ptr<Inflater> m_ahead;
    zip_t* m_zip;
    QByteArray m_name;
    zip_file_t* m_entry = nullptr;
    XML_Parser m_parser = nullptr;
    bool m_done = false;
    QString m_error;
};

// A part's path from the target of a relationship of the workbook (xl/_rels/workbook.xml.rels).
QByteArray PartPath(const QByteArray& target)
{
    // A target with a leading slash counts from the root of the archive, any other from xl/. Thus
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and "../custom/a.xml" gives
    // "xl/../custom/a.xml" and, with the step up resolved, "custom/a.xml". Archive entries are
    // looked up by plain name, so no ".." may remain.
    if (target.startsWith('/'))
        return target.mid(1);
    QByteArray path = "xl/" + target;
    while (path.contains("/../")) {
        const qsizetype up = path.indexOf("/../");
        const qsizetype parent = path.lastIndexOf('/', up - 1);
        path.remove(parent + 1, up + 4 - parent - 1);
    }
    return path;
}

} // namespace

// All that XlsxReader holds between calls. The workbook's parts are filled once by openWorkbook();
// the sheet's fields are set back by startSheet() for each parse. The handlers reach it as their
// user pointer.
struct XlsxReader::State
{
    QString file;
    zip_t* zip = nullptr;
    QString error;
    bool opened = false;

    // The workbook's parts: the chosen sheet, its shared strings, the number format of each cell style.
    QByteArray sheetPath;
    QByteArray sharedStrings;
    // Same layout as a Row: string k ends at sharedEnds[k] and begins where the one before it
    // ends.
    QVector<qsizetype> sharedEnds;
    QVector<NumberShape> styles;
    bool date1904 = false;

    // The sheet as it is read.
    std::unique_ptr<EntryParse> sheet;
    std::deque<Row> ready;
    Row building;
    qint64 lastRow = 0;
    bool inRow = false;
    bool inCell = false;
    bool inValue = false;
    bool inInline = false;
    // Depth of phonetic runs around the current position; text inside one is a reading aid, not
    // the cell's value.
    int phonetic = 0;
    bool inText = false;
    int cellColumn = 0;
    char cellType = 'n'; // n, s (shared), i (inline), t (a formula's text), b, e, d
    int cellStyle = 0;
    QByteArray cellText;
    int width = -1; // the header's, once read
    qint64 lastRowTold = -1; // the sheet's last row as its dimension tells it, for a progress bar

    // The rows read, kept for the second reading.
    // Each row as its number, the size of the rest, the fields' lengths (7 bits a byte, as few bytes as a
    // length needs) and their bytes; read back through a buffer, so that neither copy grows with the rows.
    QTemporaryFile spool;
    bool spoolComplete = false;
    bool replaying = false;
    QByteArray record;

    // fields holds views into current.bytes, so current must stay as it is until the next record
    // is asked for.
    Row current;
    QVector<QByteArrayView> fields;

    ~State()
    {
        // The sheet's parse reads from the archive, on its own thread too, so it must be gone
        // before the archive is closed. Discarding suits an archive that was only read.
        sheet.reset();
        if (zip)
            zip_discard(zip);
    }

    // Keeps the first reason and returns false, so that a caller can report and leave in one
    // statement. A set error makes every later next() answer Malformed.
    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    bool openWorkbook();
    bool startSheet();
    Step fromSheet();
    Step fromSpool();
    void rowEnded();
    void cellEnded();
};

namespace {

// --- the small parts, read whole ------------------------------------------------------------------------

struct WorkbookParts
{
    struct Sheet
    {
        QByteArray name;
        QByteArray relation;
    };
    std::vector<Sheet> sheets;
    bool date1904 = false;
    QHash<QByteArray, QByteArray> targets; // relation id -> target
    QByteArray sharedStrings;
    QByteArray styles;
};

void WorkbookStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    auto* parts = static_cast<WorkbookParts*>(user);
    if (Is(name, "sheet")) {
        const char* sheetName = Attribute(attributes, "name");
        // Finds r:id, the key into the relationships. The element's sheetId has another local name
        // and is not mistaken for it.
        const char* id = Attribute(attributes, "id");
        if (sheetName && id)
            parts->sheets.push_back({sheetName, id});
    } else if (Is(name, "workbookPr")) {
        const char* d = Attribute(attributes, "date1904");
        parts->date1904 = d && (std::strcmp(d, "1") == 0 || std::strcmp(d, "true") == 0);
    }
}

void RelationStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    auto* parts = static_cast<WorkbookParts*>(user);
    if (!Is(name, "Relationship"))
        return;
    const char* id = Attribute(attributes, "Id");
    const char* type = Attribute(attributes, "Type");
    const char* target = Attribute(attributes, "Target");
    if (!id || !type || !target)
        return;
    const QByteArray t(type);
    // Only the tail of the type is compared, as the address before it differs between the
    // transitional and strict variants of the format. Sheets are kept by relation id, since that
    // is how the workbook names them.
    if (t.endsWith("/sharedStrings"))
        parts->sharedStrings = PartPath(target);
    else if (t.endsWith("/styles"))
        parts->styles = PartPath(target);
    else
        parts->targets.insert(id, PartPath(target));
}

struct StylesParse
{
    QHash<int, QByteArray> formats;
    QVector<int> cellFormats; // the number format of each cell style
    bool inCellXfs = false;
};

void StylesStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    auto* s = static_cast<StylesParse*>(user);
    if (Is(name, "numFmt")) {
        const char* id = Attribute(attributes, "numFmtId");
        const char* code = Attribute(attributes, "formatCode");
        if (id && code)
            s->formats.insert(std::atoi(id), code);
    } else if (Is(name, "cellXfs")) {
        // Elements named xf also stand in cellStyleXfs. Counting those would shift the indexes, as
        // a cell's style number points into cellXfs alone.
        s->inCellXfs = true;
    } else if (s->inCellXfs && Is(name, "xf")) {
        const char* id = Attribute(attributes, "numFmtId");
        s->cellFormats.push_back(id ? std::atoi(id) : 0);
    }
}

void StylesEnd(void* user, const XML_Char* name)
{
    if (Is(name, "cellXfs"))
        static_cast<StylesParse*>(user)->inCellXfs = false;
}

struct StringsParse
{
    QByteArray* blob = nullptr;
    QVector<qsizetype>* ends = nullptr;
    QByteArray text;
    bool inItem = false;
    bool inText = false;
    int phonetic = 0;
};

void StringsStart(void* user, const XML_Char* name, const XML_Char**)
{
    auto* s = static_cast<StringsParse*>(user);
    const char* local = LocalName(name);
    if (std::strcmp(local, "si") == 0) {
        s->inItem = true;
        s->text.clear();
    } else if (std::strcmp(local, "rPh") == 0) {
        ++s->phonetic;
    } else if (std::strcmp(local, "t") == 0) {
        // Rich text splits one string over several t elements, which are simply joined; those
        // inside a phonetic run are left out.
        s->inText = s->inItem && s->phonetic == 0;
    }
}

void StringsEnd(void* user, const XML_Char* name)
{
    auto* s = static_cast<StringsParse*>(user);
    const char* local = LocalName(name);
    if (std::strcmp(local, "si") == 0) {
        // Unescaped only here, when the string is whole: expat may deliver text in pieces that cut
        // an escape in two. An end is stored for empty strings too, or later indexes would point
        // at the wrong text.
        AppendUnescaped(*s->blob, s->text);
        s->ends->push_back(s->blob->size());
        s->inItem = false;
    } else if (std::strcmp(local, "rPh") == 0) {
        --s->phonetic;
    } else if (std::strcmp(local, "t") == 0) {
        s->inText = false;
    }
}

void StringsText(void* user, const XML_Char* text, int length)
{
    auto* s = static_cast<StringsParse*>(user);
    if (s->inText)
        s->text.append(text, length);
}

// --- the sheet, read as it is inflated ------------------------------------------------------------------

void SheetStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    // Places each new cell or row in building. Columns and rows must rise, which lets a row be
    // built by appending alone; anything out of order fails the sheet.
    auto* d = static_cast<XlsxReader::State*>(user);
    const char* local = LocalName(name);
    if (local[0] == 'c' && local[1] == 0 && d->inRow) {
        d->inCell = true;
        d->cellText.resize(0); // keeps its room for the next cell
        // A sheet has millions of cells: their three attributes are found in one pass.
        const char* reference = nullptr;
        const char* type = nullptr;
        const char* style = nullptr;
        for (int i = 0; attributes[i]; i += 2) {
            const char* attribute = LocalName(attributes[i]);
            // The three attributes looked for have one-letter names, so longer ones are dismissed
            // without a string comparison.
            if (attribute[0] == 0 || attribute[1] != 0)
                continue;
            if (attribute[0] == 'r')
                reference = attributes[i + 1];
            else if (attribute[0] == 't')
                type = attributes[i + 1];
            else if (attribute[0] == 's')
                style = attributes[i + 1];
        }
        // A cell without a reference takes the column after the last one filled.
        const int column = reference ? ColumnOf(reference) : int(d->building.ends.size());
        // Catches a repeated column as well, and a reference without a usable column, for which
        // ColumnOf gives -1.
        if (column < int(d->building.ends.size())) {
            d->sheet->fail(QStringLiteral("row %1: a cell %2 lies left of a cell before it")
                               .arg(d->building.number)
                               .arg(QString::fromUtf8(reference ? reference : "")));
            return;
        }
        if (column > 16383) {
            d->sheet->fail(QStringLiteral("row %1: no column %2").arg(d->building.number).arg(QString::fromUtf8(reference)));
            return;
        }
        // A sheet leaves out empty cells, so the gap is filled with empty fields. If only A has
        // been read and D comes next, ends holds 1 entry and column is 3, so B and C are added
        // here and D by cellEnded().
        while (d->building.ends.size() < column)
            d->building.ends.push_back(d->building.bytes.size());
        d->cellColumn = column;
        d->cellType = !type                               ? 'n'
                      : std::strcmp(type, "s") == 0         ? 's'
                      : std::strcmp(type, "inlineStr") == 0 ? 'i'
                      : std::strcmp(type, "str") == 0       ? 't'
                      : std::strcmp(type, "b") == 0         ? 'b'
                      : std::strcmp(type, "e") == 0         ? 'e'
                      : std::strcmp(type, "d") == 0         ? 'd'
                                                            : 'n';
        d->cellStyle = style ? std::atoi(style) : 0;
    } else if (std::strcmp(local, "dimension") == 0) {
        // "A1:HB100001": the rows a sheet says it spans, its empty ones among them.
        if (const char* ref = Attribute(attributes, "ref")) {
            // From "A1:HB100001" this keeps "HB100001", skips the letters and reads 100001. A
            // single cell such as "A1" has no colon and is read whole; without digits the figure
            // stays -1.
            const char* last = std::strrchr(ref, ':');
            last = last ? last + 1 : ref;
            while (*last && !std::isdigit(static_cast<unsigned char>(*last)))
                ++last;
            if (*last)
                d->lastRowTold = std::atoll(last);
        }
    } else if (std::strcmp(local, "row") == 0) {
        d->inRow = true;
        const char* number = Attribute(attributes, "r");
        d->building.number = number ? std::atoll(number) : d->lastRow + 1;
        // lastRow starts at 0, so this also refuses a row numbered 0. Rising numbers keep every
        // row's place in the sheet unique.
        if (d->building.number <= d->lastRow) {
            d->sheet->fail(QStringLiteral("row %1 comes after row %2").arg(d->building.number).arg(d->lastRow));
            return;
        }
        // A row without values is not handed on by rowEnded() and leaves the ends of its empty
        // cells behind, so they are cleared here.
        d->building.bytes.clear();
        d->building.ends.clear();
    } else if (d->inCell) {
        if (std::strcmp(local, "v") == 0)
            d->inValue = true;
        else if (std::strcmp(local, "is") == 0)
            d->inInline = true;
        else if (std::strcmp(local, "rPh") == 0)
            ++d->phonetic;
        else if (std::strcmp(local, "t") == 0)
            d->inText = d->inInline && d->phonetic == 0;
    }
}

void SheetEnd(void* user, const XML_Char* name)
{
    auto* d = static_cast<XlsxReader::State*>(user);
    const char* local = LocalName(name);
    if (local[0] == 'c' && local[1] == 0 && d->inCell) {
        // Called for cells without content too, so that they get their empty field.
        d->cellEnded();
        d->inCell = d->inValue = d->inInline = d->inText = false;
        d->phonetic = 0;
    } else if (std::strcmp(local, "row") == 0 && d->inRow) {
        d->rowEnded();
        d->inRow = false;
    } else if (local[0] == 'v' && local[1] == 0) {
        d->inValue = false;
    } else if (std::strcmp(local, "is") == 0) {
        d->inInline = false;
    } else if (std::strcmp(local, "rPh") == 0) {
        --d->phonetic;
    } else if (std::strcmp(local, "t") == 0) {
        d->inText = false;
    }
}

void SheetText(void* user, const XML_Char* text, int length)
{
    // Appends, since expat may deliver one value in several pieces. A cell's formula stands in an
    // element of its own and sets neither flag, so only its result is gathered.
    auto* d = static_cast<XlsxReader::State*>(user);
    if (d->inValue || d->inText)
        d->cellText.append(text, length);
}

} // namespace

// Turns the gathered text of a cell into one field, according to its type. Unless it fails, it
// adds exactly one end, which after the gap filling in SheetStart keeps the number of ends at the
// cell's column plus one.
void XlsxReader::State::cellEnded()
{
    QByteArray& out = building.bytes;
    switch (cellType) {
    case 's': {
        bool ok = false;
        const qsizetype index = cellText.trimmed().toLongLong(&ok);
        // The index comes from the file, so it is checked before it is used on sharedEnds.
        if (!ok || index < 0 || index >= sharedEnds.size()) {
            sheet->fail(QStringLiteral("row %1: a cell names shared text %2, which the workbook does not have")
                            .arg(building.number)
                            .arg(QString::fromUtf8(cellText)));
            return;
        }
        const qsizetype from = index ? sharedEnds[index - 1] : 0;
        // Copied as it is: StringsEnd has already resolved the escapes, and a second pass would
        // decode text meant literally.
        out.append(sharedStrings.constData() + from, sharedEnds[index] - from);
        break;
    }
    case 'i':
    case 't':
    case 'e':
    case 'd':
        AppendUnescaped(out, cellText);
        break;
    case 'b':
        out += cellText.trimmed() == "1" ? "TRUE" : "FALSE";
        break;
    default: {
        // Most cells are small whole numbers under General (answers, scores): shown as they are written.
        const NumberShape* shape = cellStyle >= 0 && cellStyle < styles.size() ? &styles[cellStyle] : nullptr;
        if (!shape || shape->kind == NumberShape::General) {
            const qsizetype n = cellText.size();
            // At most 15 digits and no leading zero: for these GeneralText would return the same
            // characters, so the conversion to a double and back is skipped. "007", "1.5" and
            // "1E3" take the way below, where the last becomes 1000.
            bool digits = n > 0 && n < 16 && (cellText[0] != '0' || n == 1);
            for (qsizetype i = 0; digits && i < n; ++i)
                digits = cellText[i] >= '0' && cellText[i] <= '9';
            if (digits) {
                out += cellText;
                break;
            }
        }
        const QByteArray number = cellText.trimmed();
        // An empty number stays an empty field and does not become 0, which would be a valid
        // answer.
        if (number.isEmpty())
            break;
        bool ok = false;
        const double v = number.toDouble(&ok);
        // Text that is no number is passed on as it stands, leaving the judgement to whoever
        // checks the field.
        if (!ok) {
            out += number;
            break;
        }
        out += Shown(v, cellStyle >= 0 && cellStyle < styles.size() ? styles[cellStyle] : NumberShape(), date1904);
        break;
    }
    }
    building.ends.push_back(out.size());
}

void XlsxReader::State::rowEnded()
{
    // Noted before the early return, so that empty rows count in the check that row numbers rise.
    lastRow = building.number;
    if (building.bytes.isEmpty())
        return;
    // A row without a value is passed over, as a blank line of a CSV file; so are empty cells right of the
    // header's last named column.
    QVector<qsizetype>& ends = building.ends;
    // A field is empty when its end equals the one before it. The first row with a value is the
    // header and loses all its trailing empty fields; a later row loses only those beyond the
    // header's width. A value right of the header therefore stays and leaves the row longer than
    // the header.
    while (!ends.isEmpty() && ends.last() == (ends.size() > 1 ? ends[ends.size() - 2] : 0) &&
           (width < 0 || ends.size() > width))
        ends.removeLast();
    if (ends.isEmpty())
        return;
    if (width < 0)
        width = int(ends.size());
    // A row that stops early is filled up to the header's width: under 10 columns, a row ending in
    // C gets 7 more empty fields.
    while (ends.size() < width)
        ends.push_back(building.bytes.size());
    ready.push_back(std::move(building));
    building = Row();
}

namespace {

// Raw bytes in the machine's own order, which will do because the same process reads the file
// back.
template <typename T> void Put(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T> T Take(const uchar* at)
{
    T value;
    // Copied rather than read through a cast pointer, since the bytes need not be aligned for T.
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

// Reads the parts in the order they depend on each other: the workbook names the sheets, the
// relationships say where each lies, and styles and shared strings must be complete before the
// first cell is parsed, as cellEnded() looks up both.
bool XlsxReader::State::openWorkbook()
{
    int zipError = 0;
    zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &zipError);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, zipError);
        const QString why = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return fail(QStringLiteral("not an XLSX workbook (%1)").arg(why));
    }
    WorkbookParts parts;
    EntryParse workbook(zip, "xl/workbook.xml");
    if (!workbook.open(&parts, WorkbookStart, nullptr, nullptr))
        return fail(QStringLiteral("not an XLSX workbook: it has no xl/workbook.xml"));
    if (!workbook.run())
        return fail(workbook.error());
    EntryParse relations(zip, "xl/_rels/workbook.xml.rels");
    if (!relations.open(&parts, RelationStart, nullptr, nullptr) || !relations.run())
        return fail(QStringLiteral("not an XLSX workbook: its sheets cannot be found (xl/_rels/workbook.xml.rels)"));
    if (parts.sheets.empty())
        return fail(QStringLiteral("the workbook has no sheet"));
    // The first sheet stands unless one is named exactly "Examinees", capitals included.
    const WorkbookParts::Sheet* chosen = &parts.sheets.front();
    for (const WorkbookParts::Sheet& s : parts.sheets)
        if (s.name == "Examinees")
            chosen = &s;
    sheetPath = parts.targets.value(chosen->relation);
    if (sheetPath.isEmpty())
        return fail(QStringLiteral("the workbook does not say where its sheet %1 is").arg(QString::fromUtf8(chosen->name)));
    date1904 = parts.date1904;

    if (!parts.styles.isEmpty()) {
        StylesParse s;
        EntryParse styleEntry(zip, parts.styles);
        // A styles part that is named but absent is no error: styles stays empty and numbers are
        // shown as General. One that is present but broken fails the workbook.
        if (styleEntry.open(&s, StylesStart, StylesEnd, nullptr) && !styleEntry.run())
            return fail(styleEntry.error());
        // Resolved after the whole part was read. A format the workbook defines goes before the
        // built-in one of the same id.
        for (const int id : std::as_const(s.cellFormats))
            styles.push_back(ShapeOf(s.formats.contains(id) ? s.formats.value(id) : BuiltInFormat(id)));
    }
    if (!parts.sharedStrings.isEmpty()) {
        StringsParse s;
        s.blob = &sharedStrings;
        s.ends = &sharedEnds;
        EntryParse strings(zip, parts.sharedStrings);
        if (strings.open(&s, StringsStart, StringsEnd, StringsText) && !strings.run())
            return fail(strings.error());
    }
    return startSheet();
}

// Begins the sheet from its first row, at opening and again from rewind(). Everything one parse
// leaves behind is set back, the header's width included; styles and shared strings are kept.
bool XlsxReader::State::startSheet()
{
    // The assignment destroys an earlier parse, which joins its thread and closes its entry before
    // the sheet is opened anew below.
    sheet = std::make_unique<EntryParse>(zip, sheetPath);
    ready.clear();
    building = Row();
    lastRow = 0;
    lastRowTold = -1;
    inRow = inCell = inValue = inInline = inText = false;
    phonetic = 0;
    width = -1;
    spoolComplete = false;
    replaying = false;
    // The rows of a broken-off reading are dropped with their file, or they would stand twice in
    // the spool.
    if (spool.isOpen()) {
        spool.close();
        spool.remove();
    }
    if (!spool.open())
        return fail(QStringLiteral("no temporary file for the rows read: %1").arg(spool.errorString()));
    if (!sheet->open(this, SheetStart, SheetEnd, SheetText, true))
        return fail(QStringLiteral("the workbook has no sheet %1").arg(QString::fromUtf8(sheetPath)));
    return true;
}

RecordReader::Step XlsxReader::State::fromSheet()
{
    // One piece may finish no row or many, so pieces are parsed until at least one row waits.
    while (ready.empty()) {
        if (!sheet->step()) {
            if (!sheet->error().isEmpty()) {
                fail(sheet->error());
                return Step::Malformed;
            }
            // step() is false at the plain end too, and its last piece may still have finished
            // rows. The end is reported only once ready is empty.
            if (ready.empty()) {
                // Writes are buffered, so a full disk may show only now. The spool counts as
                // complete only after this has succeeded.
                if (!spool.flush()) {
                    fail(QStringLiteral("the rows read could not be kept: %1").arg(spool.errorString()));
                    return Step::Malformed;
                }
                spoolComplete = true;
                return Step::End;
            }
        }
    }
    current = std::move(ready.front());
    ready.pop_front();
    record.resize(0);
    qsizetype previous = 0;
    for (const qsizetype end : std::as_const(current.ends)) {
        // Seven bits go into each byte, the lowest first, with the high bit set while more follow.
        // A length of 300 is written as 0xAC (44 with the high bit) and 0x02, since 44 + 2 * 128 =
        // 300; lengths up to 127 take one byte.
        for (quint64 length = quint64(end - previous);; length >>= 7) {
            record += char((length & 0x7F) | (length > 0x7F ? 0x80 : 0));
            if (length <= 0x7F)
                break;
        }
        previous = end;
    }
    const qint32 lengths = qint32(record.size());
    QByteArray head;
    // The head is 8 + 4 + 4 + 8 = 24 bytes. fromSpool() reads it by these offsets, so order and
    // types must change in both places together.
    Put<qint64>(head, current.number);
    Put<qint32>(head, qint32(current.ends.size()));
    Put<qint32>(head, lengths);
    Put<qint64>(head, current.bytes.size());
    // The row is stored before it is handed out, so the spool holds every record the caller has
    // seen.
    if (spool.write(head) != head.size() || spool.write(record) != record.size() ||
        spool.write(current.bytes) != current.bytes.size()) {
        fail(QStringLiteral("the rows read could not be kept: %1").arg(spool.errorString()));
        return Step::Malformed;
    }
    fields.clear();
    qsizetype from = 0;
    for (const qsizetype end : std::as_const(current.ends)) {
        fields.push_back(QByteArrayView(current.bytes.constData() + from, end - from));
        from = end;
    }
    return Step::Record;
}

RecordReader::Step XlsxReader::State::fromSpool()
{
    char head[24];
    const qint64 got = spool.read(head, sizeof head);
    // Nothing left exactly between two records is the proper end. A failed read (-1) or a partial
    // head is not, and counts as broken below.
    if (got == 0)
        return Step::End;
    const auto broken = [&] {
        fail(QStringLiteral("the rows read could not be read again: %1")
                 .arg(spool.error() != QFileDevice::NoError ? spool.errorString() : QStringLiteral("cut short")));
        return Step::Malformed;
    };
    if (got != qint64(sizeof head))
        return broken();
    const auto* at = reinterpret_cast<const uchar*>(head);
    current.number = Take<qint64>(at);
    const qint32 count = Take<qint32>(at + 8);
    const qint32 lengths = Take<qint32>(at + 12);
    const qint64 size = Take<qint64>(at + 16);
    if (count < 0 || lengths < 0 || size < 0)
        return broken();
    record.resize(lengths);
    current.bytes.resize(size);
    if (spool.read(record.data(), lengths) != lengths || spool.read(current.bytes.data(), size) != size)
        return broken();
    fields.clear();
    qsizetype from = 0;
    qsizetype i = 0;
    // Undoes the packing of fromSheet(): 0xAC gives 44 and goes on, 0x02 adds 2 << 7 = 256,
    // together 300. The views are made directly from the lengths, so current.ends is not refilled.
    for (qint32 f = 0; f < count; ++f) {
        quint64 length = 0;
        for (int shift = 0; i < record.size(); shift += 7) {
            const uchar byte = uchar(record[i++]);
            length |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        // A length reaching past the row's bytes would make a view beyond the buffer, so it ends
        // the reading.
        if (from + qsizetype(length) > size)
            return broken();
        fields.push_back(QByteArrayView(current.bytes.constData() + from, qsizetype(length)));
        from += qsizetype(length);
    }
    return Step::Record;
}

XlsxReader::XlsxReader(const QString& file) : d(std::make_unique<State>())
{
    d->file = file;
    // A workbook that cannot be opened is not reported here: the first next() answers Malformed,
    // and error() has the reason.
    d->opened = d->openWorkbook();
}

// Defined here, where State is a complete type, as the unique_ptr needs that to destroy it.
XlsxReader::~XlsxReader() = default;

RecordReader::Step XlsxReader::next()
{
    if (!d->opened || !d->error.isEmpty())
        return Step::Malformed;
    return d->replaying ? d->fromSpool() : d->fromSheet();
}

const QVector<QByteArrayView>& XlsxReader::fields() const
{
    return d->fields;
}

qint64 XlsxReader::line() const
{
    return d->current.number;
}

// Stays -1 until the parse has passed the sheet's dimension element, so it is of use only after a
// record was read. It is the last row's number, empty rows included, and can exceed the number of
// records.
qint64 XlsxReader::expectedRecords() const
{
    return d->lastRowTold;
}

const QString& XlsxReader::error() const
{
    return d->error;
}

// After a failure this does nothing, so next() goes on answering Malformed. Otherwise the
// following next() begins at the header again, from the spool or from the sheet.
void XlsxReader::rewind()
{
    if (!d->opened || !d->error.isEmpty())
        return;
    d->fields.clear();
    // Stays true through a replay, so the rows can be replayed any number of times.
    if (d->spoolComplete) {
        if (!d->spool.seek(0)) {
            d->fail(QStringLiteral("the rows read could not be read again: %1").arg(d->spool.errorString()));
            return;
        }
        d->replaying = true;
        return;
    }
    // Back before the sheet was read to its end: read it again from its start.
    d->replaying = false;
    // If the sheet cannot be started again, opened turns false and next() reports the reason kept
    // by fail().
    d->opened = d->startSheet();
}
