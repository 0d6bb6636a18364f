#include "TableWriter.h"

#include "StagedFile.h"

#include <xlsxwriter.h>
#include <readstat.h>

#include <QByteArray>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Export {

bool StartsFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char16_t u = text.front().unicode();
    return u == '=' || u == '+' || u == '-' || u == '@' || u == '\t' || u == '\r';
}

std::optional<Format> FormatNamed(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("csv"))
        return Format::Csv;
    if (n == QLatin1String("xlsx"))
        return Format::Xlsx;
    if (n == QLatin1String("sav"))
        return Format::Sav;
    if (n == QLatin1String("dta"))
        return Format::Dta;
    return std::nullopt;
}

namespace {

// The answer values 0 to 6 as stored (one digit); any other text is no answer value.
std::optional<int> AnswerValue(const QString& stored)
{
    // "3" gives 3, while "7", "03" and a Persian digit give nothing. Empty text gives nothing as
    // well, so callers that treat an empty answer apart from an invalid one must test for it
    // themselves.
    if (stored.size() == 1 && stored[0] >= QLatin1Char('0') && stored[0] <= QLatin1Char('6'))
        return stored[0].unicode() - '0';
    return std::nullopt;
}

QByteArray NumberText(double value)
{
    // Scores and counts are whole numbers; printing them as integers is exact and much quicker.
    if (value == double(qint64(value)) && qAbs(value) < 1e15)
        return QByteArray::number(qint64(value));
    // Up to 15 significant digits without trailing zeros, and a point as decimal sign whatever the
    // locale: 12.5 stays 12.5, and a third of 100 becomes 33.3333333333333.
    return QByteArray::number(value, 'g', 15);
}

// Days since 1970-01-01 as a QDate.
QDate DayOf(double days)
{
    return QDate(1970, 1, 1).addDays(qint64(days));
}

Result WrongWidth(const QString& target)
{
    return Result::failure(FailureKind::Other, QStringLiteral("Cannot write %1: a row has the wrong number of cells.").arg(target));
}

// --- CSV (RFC 4180), UTF-8 with a byte-order mark so that Excel reads Persian, CR LF line ends ----------

class CsvWriter final : public TableWriter
{
public:
    CsvWriter(const QString& target, bool forSpreadsheet) : m_file(target), m_forSpreadsheet(forSpreadsheet) {}

    // The header holds the variable names only; captions don't appear in a CSV file. The row count
    // isn't needed, as nothing in the format states it.
    Result begin(const QVector<Column>& columns, qint64) override
    {
        m_columns = columns;
        if (Result r = m_file.open(); !r)
            return r;
        // The mark goes into the line buffer ahead of the first name, so it is written once, as
        // the very start of the file.
        m_line = "\xEF\xBB\xBF";
        for (int i = 0; i < columns.size(); ++i) {
            if (i)
                m_line += ',';
            appendField(columns[i].name);
        }
        return endLine();
    }

    Result write(const Row& row) override
    {
        if (row.size() != m_columns.size())
            return WrongWidth(m_file.target());
        for (int i = 0; i < row.size(); ++i) {
            if (i)
                m_line += ',';
            if (m_columns[i].kind == ColumnKind::Number) {
                if (row[i].number)
                    m_line += NumberText(*row[i].number);
            } else if (m_columns[i].kind == ColumnKind::Date) {
                if (row[i].number)
                    m_line += DayOf(*row[i].number).toString(Qt::ISODate).toLatin1();
            } else if (m_forSpreadsheet && StartsFormula(row[i].text)) {
                appendField(QLatin1Char('\'') + row[i].text);
            } else {
                appendField(row[i].text);
            }
        }
        return endLine();
    }

    // Written lines may still sit in the file's buffer, so a full disk can show up only here, when
    // commit flushes.
    Result finish() override { return m_file.commit(); }

private:
    void appendField(const QString& text)
    {
        // Most cells are short ASCII (answers, codes, digits): copied as they are, without a UTF-8 buffer.
        bool ascii = true;
        bool quote = false;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x80) {
                ascii = false;
            } else if (u == ',' || u == '"' || u == '\r' || u == '\n') {
                quote = true;
            }
        }
        if (ascii && !quote) {
            for (const QChar c : text)
                m_line += char(c.unicode());
            return;
        }
        // Reached by text with a non-ASCII character or one that needs quoting. The ASCII copy
        // above would mangle the former, since it narrows each character to one byte.
        const QByteArray utf8 = text.toUtf8();
        if (!quote) {
            m_line += utf8;
            return;
        }
        // Quotes inside are doubled, so a"b becomes "a""b". Going through the UTF-8 bytes is sound
        // because no byte of a multi-byte character equals the ASCII quote.
        m_line += '"';
        for (char c : utf8) {
            if (c == '"')
                m_line += '"';
            m_line += c;
        }
        m_line += '"';
    }

    Result endLine()
    {
        m_line += "\r\n";
        if (!m_file.write(m_line))
            return m_file.failure(m_file.errorString());
        m_line.clear();
        return Result::success();
    }

    StagedFile m_file;
    bool m_forSpreadsheet = false;
    QVector<Column> m_columns;
    QByteArray m_line;
};

// --- XLSX through libxlsxwriter, written row by row in its constant-memory mode --------------------------
//
// In that mode the library keeps the rows in a temporary file of its own and, on closing, copies them into
// further temporary files and zips those into the workbook; it does not notice when a write to its
// temporary files fails (a full disk, a file size limit), and would zip whatever got there. So its
// temporary files go into a scratch folder beside the target, where they count against the same disk;
// the rows' file is watched for a failed write; before closing, the room closing needs is asked of the
// disk; and the finished workbook is read back whole before it replaces anything.

QString SystemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// What closing a workbook writes besides the rows already written: a copy of the rows with the sheet's
// head and foot, and the zip, neither larger than the rows and a margin for the other parts.
constexpr off_t ClosingMargin = 64 * 1024;

// Asks the file system of folder for two files of bytes each at once, and lets them go: 0 when it has the
// room, else its own reason (ENOSPC for a full disk, EFBIG past the file size limit).
int reserveRoom(const QByteArray& folder, off_t bytes)
{
    int files[2] = {-1, -1};
    int err = 0;
    for (int& fd : files) {
        QByteArray name;
#ifdef O_TMPFILE
        fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
        if (fd < 0) {
            name = folder + "/reserveXXXXXX";
            fd = ::mkstemp(name.data());
            if (fd >= 0)
                ::unlink(name.constData());
        }
        if (fd < 0) {
            err = errno;
            break;
        }
        if ((err = ::posix_fallocate(fd, 0, bytes)) != 0)
            break;
    }
    for (int fd : files)
        if (fd >= 0)
            ::close(fd);
    return err;
}

// Reads the workbook in the open file fd back whole: every entry of the zip to its end against its
// checksum, each sheet's XML ending closed. Empty when whole, else what is wrong.
QString brokenWorkbook(int fd)
{
    const int readFd = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), O_RDONLY | O_CLOEXEC);
    const int own = readFd >= 0 ? readFd : ::dup(fd);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0) {
        if (own >= 0)
            ::close(own);
        return SystemError(errno);
    }
    int zipError = 0;
    zip_t* zip = zip_fdopen(own, 0, &zipError);
    if (!zip) {
        ::close(own);
        zip_error_t error;
        zip_error_init_with_code(&error, zipError);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return QStringLiteral("the workbook is no whole zip file (%1)").arg(why);
    }
    QString broken;
    bool hasSheet = false;
    std::vector<char> buffer(1 << 16);
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < entries && broken.isEmpty(); ++i) {
        const QByteArray name(zip_get_name(zip, zip_uint64_t(i), 0));
        zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!entry) {
            broken = QStringLiteral("%1 cannot be read (%2)").arg(QString::fromUtf8(name), QString::fromUtf8(zip_strerror(zip)));
            break;
        }
        const bool sheet = name.startsWith("xl/worksheets/sheet") && name.endsWith(".xml");
        hasSheet = hasSheet || sheet;
        QByteArray tail;
        zip_int64_t got = 0;
        while ((got = zip_fread(entry, buffer.data(), buffer.size())) > 0) {
            if (sheet)
                tail = (tail + QByteArray(buffer.data(), int(got))).right(64);
        }
        if (got < 0)
            broken = QStringLiteral("%1 is damaged (%2)").arg(QString::fromUtf8(name), QString::fromUtf8(zip_file_strerror(entry)));
        zip_fclose(entry);
        if (broken.isEmpty() && sheet && !tail.trimmed().endsWith("</worksheet>"))
            broken = QStringLiteral("%1 ends before the sheet does").arg(QString::fromUtf8(name));
    }
    if (broken.isEmpty() && !hasSheet)
        broken = QStringLiteral("the workbook holds no sheet");
    zip_discard(zip);
    return broken;
}

class XlsxWriter final : public TableWriter
{
public:
    XlsxWriter(const QString& target, const WriterOptions& options) : m_file(target), m_options(options) {}
    ~XlsxWriter() override
    {
        // Dropped unfinished: the library's state goes without writing a workbook; the staged file and the
        // scratch folder go with their owners.
        if (m_book) {
            // The library frees a workbook without closing the rows' file, which would hold its disk space
            // for as long as the program runs.
            for (lxw_worksheet* sheet : {m_sheet, m_codebook}) {
                if (sheet && sheet->optimize_tmpfile) {
                    std::fclose(sheet->optimize_tmpfile);
                    sheet->optimize_tmpfile = nullptr;
                }
            }
            lxw_workbook_free(m_book);
        }
    }

    Result begin(const QVector<Column>& columns, qint64 rowCount) override
    {
        m_columns = columns;
        if (Result r = m_file.open(); !r)
            return r;
        m_folder = QFile::encodeName(QFileInfo(m_file.target()).absolutePath());
        if (const int err = m_scratch.make(m_folder))
            return m_file.failure(SystemError(err));
        m_path = QFile::encodeName(m_file.pathForLibrary());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        m_tmpdir = m_scratch.path();
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(m_path.constData(), &options);
        if (!m_book)
            return failure(QStringLiteral("the spreadsheet library could not start a workbook"));
        errno = 0;
        const QByteArray sheetName = m_options.sheetName.toUtf8();
        m_sheet = workbook_add_worksheet(m_book, sheetName.constData());
        if (!m_sheet || !m_sheet->optimize_tmpfile)
            return m_file.failure(errno ? SystemError(errno)
                                        : QStringLiteral("the spreadsheet library could not add a sheet"));
        if (m_options.rightToLeft)
            worksheet_right_to_left(m_sheet);
        // One header row of names, so that readers take it as the names and every row below as data; it
        // stays in view, filters, and heads every printed page.
        worksheet_freeze_panes(m_sheet, 1, 0);
        worksheet_repeat_rows(m_sheet, 0, 0);
        m_headerFormat = workbook_add_format(m_book);
        m_textFormat = workbook_add_format(m_book);
        m_twoDecimals = workbook_add_format(m_book);
        m_dateFormat = workbook_add_format(m_book);
        if (!m_headerFormat || !m_textFormat || !m_twoDecimals || !m_dateFormat)
            return failure(QStringLiteral("the spreadsheet library could not add a format"));
        format_set_bold(m_headerFormat);
        format_set_num_format(m_textFormat, "@");
        format_set_num_format(m_twoDecimals, "0.00");
        format_set_num_format(m_dateFormat, "yyyy-mm-dd");
        if (!columns.isEmpty()) {
            if (worksheet_autofilter(m_sheet, 0, 0, lxw_row_t(rowCount), lxw_col_t(columns.size() - 1)) != LXW_NO_ERROR)
                return failure(QStringLiteral("the header's filter could not be set"));
        }
        for (int i = 0; i < columns.size(); ++i) {
            if (worksheet_set_column(m_sheet, lxw_col_t(i), lxw_col_t(i), ColumnWidth(columns[i]), nullptr) != LXW_NO_ERROR)
                return failure(QStringLiteral("the column widths could not be set"));
        }
        // In constant-memory mode rows go out in order, each whole before the next.
        for (int i = 0; i < columns.size(); ++i) {
            if (worksheet_write_string(m_sheet, 0, lxw_col_t(i), columns[i].name.toUtf8().constData(),
                                       m_headerFormat) != LXW_NO_ERROR)
                return failure(QStringLiteral("the header could not be written"));
        }
        if (!m_options.codebook.isEmpty()) {
            if (Result r = writeCodebook(); !r)
                return r;
        }
        m_nextRow = 1;
        return Result::success();
    }

    Result write(const Row& row) override
    {
        if (row.size() != m_columns.size())
            return WrongWidth(m_file.target());
        const lxw_row_t r = m_nextRow++;
        for (int i = 0; i < row.size(); ++i) {
            const lxw_col_t c = lxw_col_t(i);
            lxw_error e = LXW_NO_ERROR;
            switch (m_columns[i].kind) {
            case ColumnKind::Text:
                if (!row[i].text.isEmpty())
                    e = worksheet_write_string(m_sheet, r, c, row[i].text.toUtf8().constData(), m_textFormat);
                break;
            case ColumnKind::Answer:
                if (const auto v = AnswerValue(row[i].text))
                    e = worksheet_write_number(m_sheet, r, c, *v, nullptr);
                else if (!row[i].text.isEmpty())
                    e = worksheet_write_string(m_sheet, r, c, row[i].text.toUtf8().constData(), m_textFormat);
                break;
            case ColumnKind::Number:
                if (row[i].number)
                    e = worksheet_write_number(m_sheet, r, c, *row[i].number,
                                               m_columns[i].decimals == 2 ? m_twoDecimals : nullptr);
                break;
            case ColumnKind::Date:
                // A spreadsheet counts days from 1899-12-30.
                if (row[i].number)
                    e = worksheet_write_number(m_sheet, r, c, *row[i].number + 25569, m_dateFormat);
                break;
            }
            if (e != LXW_NO_ERROR)
                return failure(QString::fromUtf8(lxw_strerror(e)));
        }
        // The library writes the previous row as this one begins, and does not look whether that worked.
        if (std::ferror(m_sheet->optimize_tmpfile))
            return rowsLost();
        return Result::success();
    }

    Result finish() override
    {
        // The last row is still in the library's hands; what it wrote so far must be on disk whole.
        if (std::fflush(m_sheet->optimize_tmpfile) != 0 || std::ferror(m_sheet->optimize_tmpfile))
            return rowsLost();
        struct stat rows;
        if (::fstat(::fileno(m_sheet->optimize_tmpfile), &rows) != 0)
            return m_file.failure(SystemError(errno));
        off_t room = rows.st_size + ClosingMargin;
        if (m_codebook) {
            struct stat codebook;
            if (std::fflush(m_codebook->optimize_tmpfile) != 0 || ::fstat(::fileno(m_codebook->optimize_tmpfile), &codebook) != 0)
                return m_file.failure(SystemError(errno ? errno : EIO));
            room += codebook.st_size;
        }
        if (const int err = reserveRoom(m_scratch.path(), room))
            return m_file.failure(SystemError(err));
        lxw_workbook* book = m_book;
        m_book = nullptr;
        const lxw_error e = workbook_close(book);
        QString broken = e != LXW_NO_ERROR ? QString::fromUtf8(lxw_strerror(e)) : brokenWorkbook(m_file.fd());
        m_scratch.remove();
        if (!broken.isEmpty()) {
            // The room was there a moment ago; the disk may say what took it since.
            if (const int err = reserveRoom(m_folder, room))
                return m_file.failure(SystemError(err));
            return m_file.failure(broken);
        }
        return m_file.commit();
    }

private:
    Result failure(const QString& why) const { return m_file.failure(why); }

    // Wide enough for the name with its filter button and for the longest value (a date or a code whole),
    // within reason for long texts.
    static double ColumnWidth(const Column& column)
    {
        const int name = int(column.name.size()) + 3;
        switch (column.kind) {
        case ColumnKind::Text:
            return std::clamp(std::max(name, column.textBytes + 2), 6, 40);
        case ColumnKind::Answer:
            return std::max(name, 5);
        case ColumnKind::Number:
            return std::max(name, 9);
        case ColumnKind::Date:
            return std::max(name, 12);
        }
        return name;
    }

    // The codebook's sheet, written whole before the first row of the data: a few hundred short rows.
    Result writeCodebook()
    {
        errno = 0;
        m_codebook = workbook_add_worksheet(m_book, "Codebook");
        if (!m_codebook || !m_codebook->optimize_tmpfile)
            return m_file.failure(errno ? SystemError(errno)
                                        : QStringLiteral("the spreadsheet library could not add a sheet"));
        if (m_options.rightToLeft)
            worksheet_right_to_left(m_codebook);
        worksheet_freeze_panes(m_codebook, 1, 0);
        const QStringList& header = m_options.codebook.first();
        for (int c = 0; c < header.size(); ++c) {
            int widest = 6;
            for (const QStringList& row : m_options.codebook)
                if (c < row.size())
                    widest = std::max(widest, int(row[c].size()) + 2);
            worksheet_set_column(m_codebook, lxw_col_t(c), lxw_col_t(c), std::min(widest, 60), nullptr);
        }
        for (int r = 0; r < m_options.codebook.size(); ++r) {
            const QStringList& row = m_options.codebook[r];
            for (int c = 0; c < row.size(); ++c) {
                if (row[c].isEmpty())
                    continue;
                if (worksheet_write_string(m_codebook, lxw_row_t(r), lxw_col_t(c), row[c].toUtf8().constData(),
                                           r == 0 ? m_headerFormat : m_textFormat) != LXW_NO_ERROR)
                    return failure(QStringLiteral("the codebook could not be written"));
            }
        }
        // The codebook's rows are all written; what the library still holds goes out now, checked.
        if (std::fflush(m_codebook->optimize_tmpfile) != 0 || std::ferror(m_codebook->optimize_tmpfile))
            return m_file.failure(SystemError(errno ? errno : EIO));
        return Result::success();
    }

    // A write to the rows' file failed: the disk's reason, from writing what is pending once more.
    Result rowsLost()
    {
        std::clearerr(m_sheet->optimize_tmpfile);
        errno = 0;
        if (std::fputc('\n', m_sheet->optimize_tmpfile) == EOF || std::fflush(m_sheet->optimize_tmpfile) != 0)
            return m_file.failure(SystemError(errno ? errno : EIO));
        if (const int err = reserveRoom(m_scratch.path(), ClosingMargin))
            return m_file.failure(SystemError(err));
        return m_file.failure(QStringLiteral("the spreadsheet library lost rows it wrote"));
    }

    StagedFile m_file;
    ScratchFolder m_scratch;
    WriterOptions m_options;
    QVector<Column> m_columns;
    QByteArray m_folder;
    QByteArray m_path;
    QByteArray m_tmpdir;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_headerFormat = nullptr;
    lxw_format* m_textFormat = nullptr;
    lxw_format* m_twoDecimals = nullptr;
    lxw_format* m_dateFormat = nullptr;
    lxw_worksheet* m_codebook = nullptr;
    lxw_row_t m_nextRow = 0;
};

// --- SPSS .sav and Stata .dta (version 118, UTF-8) through ReadStat -------------------------------------------
//
// Stata has no user-defined missing values: the .sav's user-missing answer value is the extended missing
// value .a there, and its value labels go on integer variables.

// Days from 1582-10-14 to 1970-01-01.
constexpr double SpssDayOf1970 = 141428;

class SavWriter final : public TableWriter
{
public:
    SavWriter(const QString& target, const WriterOptions& options, bool stata)
        : m_file(target), m_options(options), m_stata(stata)
    {
    }
    ~SavWriter() override
    {
        if (m_writer)
            readstat_writer_free(m_writer);
    }

    Result begin(const QVector<Column>& columns, qint64 rowCount) override
    {
        m_columns = columns;
        if (Result r = m_file.open(); !r)
            return r;
        m_writer = readstat_writer_init();
        if (!m_writer)
            return failure(QStringLiteral("out of memory"));
        readstat_set_data_writer(m_writer, &SavWriter::writeBytes);
        if (m_stata) {
            if (readstat_writer_set_file_format_version(m_writer, 118) != READSTAT_OK)
                return failure(QStringLiteral("the Stata version could not be set"));
        } else {
            readstat_writer_set_compression(m_writer, READSTAT_COMPRESS_ROWS);
        }

        readstat_label_set_t* answers =
            readstat_add_label_set(m_writer, m_stata ? READSTAT_TYPE_INT32 : READSTAT_TYPE_DOUBLE, "answers");
        const auto label = [&](int value, const QString& text) {
            if (m_stata)
                readstat_label_int32_value(answers, value, text.toUtf8().constData());
            else
                readstat_label_double_value(answers, value, text.toUtf8().constData());
        };
        for (const auto& [value, text] : m_options.answerLabels.values)
            label(value, text);
        if (m_stata && !m_options.answerLabels.invalidLabel.isEmpty())
            readstat_label_tagged_value(answers, 'a', m_options.answerLabels.invalidLabel.toUtf8().constData());
        else if (!m_options.answerLabels.invalidLabel.isEmpty())
            label(m_options.answerLabels.invalidValue, m_options.answerLabels.invalidLabel);

        for (const Column& column : columns) {
            const bool text = column.kind == ColumnKind::Text;
            const readstat_type_t type = text ? READSTAT_TYPE_STRING
                                         : m_stata && column.kind == ColumnKind::Answer ? READSTAT_TYPE_INT8
                                                                                         : READSTAT_TYPE_DOUBLE;
            readstat_variable_t* v = readstat_add_variable(m_writer, column.name.toUtf8().constData(), type,
                                                           type == READSTAT_TYPE_STRING ? std::max(1, column.textBytes) : 0);
            if (!v)
                return failure(QStringLiteral("variable %1 could not be added").arg(column.name));
            readstat_variable_set_label(v, column.caption.toUtf8().constData());
            switch (column.kind) {
            case ColumnKind::Text:
                readstat_variable_set_measure(v, READSTAT_MEASURE_NOMINAL);
                break;
            case ColumnKind::Answer:
                readstat_variable_set_measure(v, READSTAT_MEASURE_ORDINAL);
                readstat_variable_set_label_set(v, answers);
                if (!m_stata) {
                    readstat_variable_set_format(v, "F1.0");
                    readstat_variable_add_missing_double_value(v, m_options.answerLabels.invalidValue);
                }
                break;
            case ColumnKind::Number:
                readstat_variable_set_measure(v, READSTAT_MEASURE_SCALE);
                readstat_variable_set_format(v, (m_stata ? QStringLiteral("%9.%1f") : QStringLiteral("F8.%1"))
                                                    .arg(column.decimals).toLatin1().constData());
                break;
            case ColumnKind::Date:
                readstat_variable_set_measure(v, READSTAT_MEASURE_SCALE);
                readstat_variable_set_format(v, m_stata ? "%td" : "SDATE10");
                break;
            }
            m_variables.push_back(v);
        }
        if (const readstat_error_t e = m_stata ? readstat_begin_writing_dta(m_writer, this, long(rowCount))
                                               : readstat_begin_writing_sav(m_writer, this, long(rowCount));
            e != READSTAT_OK)
            return failure(QString::fromUtf8(readstat_error_message(e)));
        return Result::success();
    }

    Result write(const Row& row) override
    {
        if (row.size() != m_columns.size())
            return WrongWidth(m_file.target());
        readstat_error_t e = readstat_begin_row(m_writer);
        for (int i = 0; e == READSTAT_OK && i < row.size(); ++i) {
            readstat_variable_t* v = m_variables[i];
            switch (m_columns[i].kind) {
            case ColumnKind::Text: {
                const QByteArray utf8 = row[i].text.toUtf8();
                // The library would cut a longer value to the width silently.
                if (utf8.size() > std::max(1, m_columns[i].textBytes))
                    return failure(QStringLiteral("a value of %1 is longer than its width").arg(m_columns[i].name));
                e = readstat_insert_string_value(m_writer, v, utf8.constData());
                break;
            }
            case ColumnKind::Answer:
                if (const auto value = AnswerValue(row[i].text))
                    e = m_stata ? readstat_insert_int8_value(m_writer, v, int8_t(*value))
                                : readstat_insert_double_value(m_writer, v, *value);
                else if (row[i].text.isEmpty())
                    e = readstat_insert_missing_value(m_writer, v);
                else
                    e = m_stata ? readstat_insert_tagged_missing_value(m_writer, v, 'a')
                                : readstat_insert_double_value(m_writer, v, m_options.answerLabels.invalidValue);
                break;
            case ColumnKind::Number:
                e = row[i].number ? readstat_insert_double_value(m_writer, v, *row[i].number)
                                  : readstat_insert_missing_value(m_writer, v);
                break;
            case ColumnKind::Date:
                // SPSS counts seconds from 1582-10-14, Stata days from 1960-01-01.
                e = !row[i].number ? readstat_insert_missing_value(m_writer, v)
                    : m_stata      ? readstat_insert_double_value(m_writer, v, *row[i].number + 3653)
                                   : readstat_insert_double_value(m_writer, v, (*row[i].number + SpssDayOf1970) * 86400.0);
                break;
            }
        }
        if (e == READSTAT_OK)
            e = readstat_end_row(m_writer);
        if (e != READSTAT_OK)
            return failure(m_writeError.isEmpty() ? QString::fromUtf8(readstat_error_message(e)) : m_writeError);
        return Result::success();
    }

    Result finish() override
    {
        // The library may still have bytes to send through writeBytes at this point, so it has to
        // end before commit flushes and closes the staged file.
        const readstat_error_t e = readstat_end_writing(m_writer);
        if (e != READSTAT_OK)
            return failure(m_writeError.isEmpty() ? QString::fromUtf8(readstat_error_message(e)) : m_writeError);
        return m_file.commit();
    }

private:
    static ssize_t writeBytes(const void* data, size_t length, void* context)
    {
        auto* self = static_cast<SavWriter*>(context);
        if (!self->m_file.write(static_cast<const char*>(data), qint64(length))) {
            self->m_writeError = self->m_file.errorString();
            return -1;
        }
        return ssize_t(length);
    }

    Result failure(const QString& why) const
    {
        return Result::failure(FailureKind::DiskFullOrReadOnly, QStringLiteral("Cannot write %1: %2").arg(m_file.target(), why));
    }

    StagedFile m_file;
    WriterOptions m_options;
    bool m_stata = false;
    QVector<Column> m_columns;
    // Pointers owned by m_writer, not to be freed here.
    QVector<readstat_variable_t*> m_variables;
    readstat_writer_t* m_writer = nullptr;
    QString m_writeError;
};

} // namespace

std::unique_ptr<TableWriter> OpenWriter(Format format, const QString& target, const WriterOptions& options)
{
    switch (format) {
    case Format::Csv:
        return std::make_unique<CsvWriter>(target, options.forSpreadsheet);
    case Format::Xlsx:
        return std::make_unique<XlsxWriter>(target, options);
    case Format::Sav:
        return std::make_unique<SavWriter>(target, options, false);
    case Format::Dta:
        return std::make_unique<SavWriter>(target, options, true);
    }
    return nullptr;
}

} // namespace Export
