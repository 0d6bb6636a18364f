/*
 * Writes one table of rows as CSV, XLSX or SAV behind a common interface. The factory picks a
 * writer, which the caller drives through begin, one write for each row, and finish, stopping at
 * the first failed result. Each writer keeps the columns given to begin and uses their kinds to
 * decide how a cell goes out, so rows must match them in number and order. Bytes land in a
 * StagedFile: CSV and SAV stream into its open handle, while the spreadsheet library writes to its
 * path. Finish completes the format first and commits the staged file last, so a failure on the
 * way leaves the target alone.
 */
#include "TableWriter.h"

#include "StagedFile.h"

#include <xlsxwriter.h>
#include <readstat.h>

#include <QByteArray>
#include <QFileInfo>

namespace Export {

std::optional<Format> FormatNamed(const QString& name)
{
    // Case is ignored, so XLSX works too, but a leading dot is not: ".csv" names no format.
    const QString n = name.toLower();
    if (n == QLatin1String("csv"))
        return Format::Csv;
    if (n == QLatin1String("xlsx"))
        return Format::Xlsx;
    if (n == QLatin1String("sav"))
        return Format::Sav;
    return std::nullopt;
}

QString FormatSuffix(Format format)
{
    switch (format) {
    case Format::Csv:
        return QStringLiteral("csv");
    case Format::Xlsx:
        return QStringLiteral("xlsx");
    case Format::Sav:
        return QStringLiteral("sav");
    }
    // Reached only by a value outside the enumeration, since the switch returns for all three
    // formats.
    return QString();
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

Result WrongWidth(const QString& target)
{
    return Result::failure(QStringLiteral("Cannot write %1: a row has the wrong number of cells.").arg(target));
}

// --- CSV (RFC 4180), UTF-8 with a byte-order mark so that Excel reads Persian, CR LF line ends ----------

class CsvWriter final : public TableWriter
{
public:
    explicit CsvWriter(const QString& target) : m_file(target) {}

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
            // A missing number adds nothing between its commas: the text 007, a missing number and
            // 12 give 007,,12. Answers share the text branch, so stored text that is no valid
            // answer comes out unchanged.
            if (m_columns[i].kind == ColumnKind::Number) {
                if (row[i].number)
                    m_line += NumberText(*row[i].number);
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
        // Closes the line built up in m_line, hands it to the file in one write and empties the
        // buffer for the next row.
        m_line += "\r\n";
        if (m_file.file().write(m_line) != m_line.size())
            return Result::failure(
                QStringLiteral("Cannot write %1: %2").arg(m_file.target(), m_file.file().errorString()));
        m_line.clear();
        return Result::success();
    }

    StagedFile m_file;
    QVector<Column> m_columns;
    QByteArray m_line;
};

// --- XLSX through libxlsxwriter, written row by row in its constant-memory mode --------------------------

class XlsxWriter final : public TableWriter
{
public:
    XlsxWriter(const QString& target, const WriterOptions& options) : m_file(target), m_options(options) {}
    ~XlsxWriter() override
    {
        if (m_book) {
            // Dropped unfinished: close to free the library's state, then the staged file goes.
            workbook_close(m_book);
        }
    }

    Result begin(const QVector<Column>& columns, qint64) override
    {
        m_columns = columns;
        if (Result r = m_file.open(); !r)
            return r;
        // Asking for the path closes the staged file, and the library then opens it by name. The
        // encoded path is a member so that the pointer passed on stays valid as long as the
        // workbook.
        m_path = QFile::encodeName(m_file.pathForLibrary());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // Lets the zip container, or a sheet inside it, grow beyond 4 GB.
        options.use_zip64 = LXW_TRUE;
        m_book = workbook_new_opt(m_path.constData(), &options);
        if (!m_book)
            return failure(QStringLiteral("the spreadsheet library could not start a workbook"));
        m_sheet = workbook_add_worksheet(m_book, nullptr);
        if (!m_sheet)
            return failure(QStringLiteral("the spreadsheet library could not add a sheet"));
        if (m_options.rightToLeft)
            worksheet_right_to_left(m_sheet);
        // Keeps the two header rows, names and captions, in view while scrolling; no column is
        // frozen.
        worksheet_freeze_panes(m_sheet, 2, 0);
        m_headerFormat = workbook_add_format(m_book);
        format_set_bold(m_headerFormat);
        m_textFormat = workbook_add_format(m_book);
        // The "@" format marks cells as text, so a code such as 007 isn't turned into the number 7
        // when someone edits the cell.
        format_set_num_format(m_textFormat, "@");
        // In constant-memory mode rows go out in order, each whole before the next.
        for (int header = 0; header < 2; ++header)
            for (int i = 0; i < columns.size(); ++i) {
                const QString& text = header == 0 ? columns[i].name : columns[i].caption;
                if (worksheet_write_string(m_sheet, lxw_row_t(header), lxw_col_t(i), text.toUtf8().constData(),
                                           m_headerFormat) != LXW_NO_ERROR)
                    return failure(QStringLiteral("the header could not be written"));
            }
        // Rows count from 0 and the header took 0 and 1, so the first examinee lands in what the
        // sheet shows as row 3.
        m_nextRow = 2;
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
                // Empty text writes no cell at all, which leaves it blank for the spreadsheet's
                // functions.
                if (!row[i].text.isEmpty())
                    e = worksheet_write_string(m_sheet, r, c, row[i].text.toUtf8().constData(), m_textFormat);
                break;
            case ColumnKind::Answer:
                // "3" is written as the number 3 so that it can be calculated with; other
                // non-empty text is kept as text, which sets it apart from real answers.
                if (const auto v = AnswerValue(row[i].text))
                    e = worksheet_write_number(m_sheet, r, c, *v, nullptr);
                else if (!row[i].text.isEmpty())
                    e = worksheet_write_string(m_sheet, r, c, row[i].text.toUtf8().constData(), m_textFormat);
                break;
            case ColumnKind::Number:
                if (row[i].number)
                    e = worksheet_write_number(m_sheet, r, c, *row[i].number, nullptr);
                break;
            }
            // The format's limits surface here too: a sheet has 1,048,576 rows, two of them taken
            // by the header, and the library refuses a cell beyond them.
            if (e != LXW_NO_ERROR)
                return failure(QString::fromUtf8(lxw_strerror(e)));
        }
        return Result::success();
    }

    Result finish() override
    {
        lxw_workbook* book = m_book;
        // Cleared before the close, which frees the workbook even when it reports an error;
        // otherwise the destructor would close it a second time.
        m_book = nullptr;
        // The library assembles the .xlsx file at the staged path only now, so this must succeed
        // before commit moves that file into place.
        const lxw_error e = workbook_close(book);
        if (e != LXW_NO_ERROR)
            return failure(QString::fromUtf8(lxw_strerror(e)));
        return m_file.commit();
    }

private:
    Result failure(const QString& why) const
    {
        return Result::failure(QStringLiteral("Cannot write %1: %2").arg(m_file.target(), why));
    }

    StagedFile m_file;
    WriterOptions m_options;
    QVector<Column> m_columns;
    QByteArray m_path;
    // Non-null means the destructor still has to close it. The sheet and the formats below belong
    // to the workbook and are freed with it.
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_headerFormat = nullptr;
    lxw_format* m_textFormat = nullptr;
    lxw_row_t m_nextRow = 0;
};

// --- SPSS .sav through ReadStat ---------------------------------------------------------------------------

class SavWriter final : public TableWriter
{
public:
    SavWriter(const QString& target, const WriterOptions& options) : m_file(target), m_options(options) {}
    ~SavWriter() override
    {
        // Also frees the label set and the variables, which belong to the writer.
        if (m_writer)
            readstat_writer_free(m_writer);
    }

    // Declares the whole dictionary, labels and variables, before the header is written, because
    // the file format puts it ahead of the data. The number of later write calls must equal
    // rowCount, which goes into that header.
    Result begin(const QVector<Column>& columns, qint64 rowCount) override
    {
        m_columns = columns;
        if (Result r = m_file.open(); !r)
            return r;
        m_writer = readstat_writer_init();
        if (!m_writer)
            return failure(QStringLiteral("out of memory"));
        readstat_set_data_writer(m_writer, &SavWriter::writeBytes);
        readstat_writer_set_compression(m_writer, READSTAT_COMPRESS_ROWS);

        // One set serves all answer columns. It is of type double because their variables are, as
        // numbers in a .sav file are doubles.
        readstat_label_set_t* answers = readstat_add_label_set(m_writer, READSTAT_TYPE_DOUBLE, "answers");
        for (const auto& [value, label] : m_options.answerLabels.values)
            readstat_label_double_value(answers, value, label.toUtf8().constData());
        // Only the label is optional: the value still stands for invalid answers in write,
        // labelled or not.
        if (!m_options.answerLabels.invalidLabel.isEmpty())
            readstat_label_double_value(answers, m_options.answerLabels.invalidValue,
                                        m_options.answerLabels.invalidLabel.toUtf8().constData());

        for (const Column& column : columns) {
            // Answers count as numbers here. The string width is at least 1, so a text column
            // whose values are all empty still gets a valid variable.
            const bool text = column.kind == ColumnKind::Text;
            readstat_variable_t* v =
                readstat_add_variable(m_writer, column.name.toUtf8().constData(),
                                      text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
                                      text ? std::max(1, column.textBytes) : 0);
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
                readstat_variable_set_format(v, "F1.0");
                // Declared as a user-missing value, so statistics leave it out by default, yet it
                // can still be told from an empty answer, which is stored as system-missing.
                readstat_variable_add_missing_double_value(v, m_options.answerLabels.invalidValue);
                break;
            case ColumnKind::Number:
                readstat_variable_set_measure(v, READSTAT_MEASURE_SCALE);
                // Two decimals give F8.2. This governs the display only; the stored double keeps
                // its full precision.
                readstat_variable_set_format(v, QStringLiteral("F8.%1").arg(column.decimals).toLatin1().constData());
                break;
            }
            // Kept in column order, since write finds the variable of a cell by the cell's index.
            m_variables.push_back(v);
        }
        // Passes this object as the context that writeBytes gets back. The header goes out through
        // that callback, so the staged file must already be open.
        if (const readstat_error_t e = readstat_begin_writing_sav(m_writer, this, long(rowCount));
            e != READSTAT_OK)
            return failure(QString::fromUtf8(readstat_error_message(e)));
        return Result::success();
    }

    Result write(const Row& row) override
    {
        if (row.size() != m_columns.size())
            return WrongWidth(m_file.target());
        readstat_error_t e = readstat_begin_row(m_writer);
        // The error doubles as the loop condition: the first failed insert ends the row, and its
        // code is reported below.
        for (int i = 0; e == READSTAT_OK && i < row.size(); ++i) {
            readstat_variable_t* v = m_variables[i];
            switch (m_columns[i].kind) {
            case ColumnKind::Text: {
                // Widths count UTF-8 bytes, not characters: a name of four Persian letters takes 8
                // bytes, so a column width of 6 fails the export. The row is then left half
                // written, and the writer is fit only to be destroyed.
                const QByteArray utf8 = row[i].text.toUtf8();
                // The library would cut a longer value to the width silently.
                if (utf8.size() > std::max(1, m_columns[i].textBytes))
                    return failure(QStringLiteral("a value of %1 is longer than its width").arg(m_columns[i].name));
                e = readstat_insert_string_value(m_writer, v, utf8.constData());
                break;
            }
            case ColumnKind::Answer:
                if (const auto value = AnswerValue(row[i].text))
                    e = readstat_insert_double_value(m_writer, v, *value);
                else if (row[i].text.isEmpty())
                    e = readstat_insert_missing_value(m_writer, v);
                else
                    e = readstat_insert_double_value(m_writer, v, m_options.answerLabels.invalidValue);
                break;
            case ColumnKind::Number:
                e = row[i].number ? readstat_insert_double_value(m_writer, v, *row[i].number)
                                  : readstat_insert_missing_value(m_writer, v);
                break;
            }
        }
        if (e == READSTAT_OK)
            e = readstat_end_row(m_writer);
        // When the callback failed, m_writeError holds the file's own reason, such as a full disk,
        // which says more than the library's general write error.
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
    // Static because ReadStat is a C library that takes a plain function pointer; the object comes
    // back through the context. A return of -1 makes the library stop with a write error.
    static ssize_t writeBytes(const void* data, size_t length, void* context)
    {
        auto* self = static_cast<SavWriter*>(context);
        const qint64 written = self->m_file.file().write(static_cast<const char*>(data), qint64(length));
        if (written != qint64(length)) {
            self->m_writeError = self->m_file.file().errorString();
            return -1;
        }
        return ssize_t(written);
    }

    Result failure(const QString& why) const
    {
        return Result::failure(QStringLiteral("Cannot write %1: %2").arg(m_file.target(), why));
    }

    StagedFile m_file;
    WriterOptions m_options;
    QVector<Column> m_columns;
    // Pointers owned by m_writer, not to be freed here.
    QVector<readstat_variable_t*> m_variables;
    readstat_writer_t* m_writer = nullptr;
    QString m_writeError;
};

} // namespace

// Only builds the writer; the staged file is opened in begin, so a bad folder is reported there
// and not by a null pointer. CSV takes no options, having neither value labels nor a sheet
// direction.
std::unique_ptr<TableWriter> OpenWriter(Format format, const QString& target, const WriterOptions& options)
{
    switch (format) {
    case Format::Csv:
        return std::make_unique<CsvWriter>(target);
    case Format::Xlsx:
        return std::make_unique<XlsxWriter>(target, options);
    case Format::Sav:
        return std::make_unique<SavWriter>(target, options);
    }
    return nullptr;
}

} // namespace Export
