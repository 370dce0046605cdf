#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QSaveFile;

// The program's CSV files, the ones a seller opens in a spreadsheet: GB18030 without a byte order
// mark, "," between fields, CR LF after every line. GB18030 writes every character GBK has (code
// page 936, what spreadsheets on a Chinese Windows expect) with the same bytes, and the ones GBK
// lacks (an emoji in a name) too, so nothing becomes "?". A field is written as it stands unless it
// needs protecting (see CsvField), so ordinary lines keep the long-standing form.

// One field as written: control characters other than tab, CR and LF are left out (the import
// would take the file for a binary one); a value a spreadsheet would run as a formula (starting
// with "=", "+", "-",
// "@", a tab or CR) gets a leading apostrophe, and so does a value that would otherwise read back
// as such a guarded one (an apostrophe before it); a value holding a comma, a double quote, CR or
// LF is then put in double quotes with its inner quotes doubled.
[[nodiscard]] QString CsvField(const QString &value);

// The value a field read by SplitCsvFields stands for: without the apostrophe CsvField put before
// it, so that CsvValue(read back CsvField(v)) == v.
[[nodiscard]] QString CsvValue(const QString &field);

// The fields joined by ",".
[[nodiscard]] QString CsvRecordLine(const QStringList &values);

// The captions joined by ",", leading empty captions left out: a list's untitled first column
// adds nothing, while an empty caption after a titled one stays an empty field.
[[nodiscard]] QString CsvHeaderLine(const QStringList &captions);

// The lines in GB18030, each followed by CR LF.
[[nodiscard]] QByteArray CsvFileBytes(const QStringList &lines);

// How many fields of the lines GB18030 writes otherwise than GBK (characters GBK lacks, such as an
// emoji), which a spreadsheet program that reads the file as GBK shows differently.
[[nodiscard]] int FieldsBeyondGbk(const QStringList &lines);

// Replaces the file with the lines, readable by its owner only (see KeepPrivate). Raises AppError
// when the file cannot be written.
void WriteCsvFile(const QString &path, const QStringList &lines);

// A CSV file written a line at a time, in the bytes CsvFileBytes gives: a long export never holds
// its whole text. The file is replaced, readable by its owner only, when commit() succeeds, and is
// left as it was otherwise. Raises AppError when the file cannot be written.
class CsvFileWriter
{
public:
    explicit CsvFileWriter(const QString &path);
    ~CsvFileWriter();
    CsvFileWriter(const CsvFileWriter &) = delete;
    CsvFileWriter &operator=(const CsvFileWriter &) = delete;

    void writeLine(const QString &line);
    void commit();
    // FieldsBeyondGbk of the lines written.
    [[nodiscard]] int fieldsBeyondGbk() const { return m_beyondGbk; }

private:
    void flush();
    [[noreturn]] void fail() const;

    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_pending;
    int m_beyondGbk = 0;
};

// The name an export proposes: prefix, "csv" and the date as yyyymmdd ("已买_csv20240115").
[[nodiscard]] QString ExportFileName(const QString &prefix, const QDate &date);

// The text of a file to import, by DecodeOutsideText: a byte order mark, else UTF-8 when valid,
// else GB18030 (which reads GBK alike and our exports' characters beyond GBK), else GBK. Raises
// AppError, rather than storing garbled text, naming the first line that holds a control character
// other than tab (a binary file, or UTF-16 without a byte order mark), bytes that are neither
// UTF-8 nor GBK, or another charset than the rest of the file's: a line beyond ASCII that is valid
// UTF-8 counts as UTF-8, any other as GBK, and the file's charset is the one a byte order mark
// names, else that of most lines.
[[nodiscard]] QString DecodeCsvText(const QByteArray &bytes);

// The file's text through DecodeCsvText. Raises AppError when it cannot be read.
[[nodiscard]] QString ReadCsvText(const QString &path);

// One record of a CSV text as it stands in the file, quotes and all.
struct CsvRecordText
{
    QString text;
    int firstLine = 0;         // the line of the file it starts on, from 1
    int lastLine = 0;          // beyond firstLine when a quoted field holds line breaks
    int unclosedQuoteLine = 0; // the line of a field's opening quote never closed; 0 when none
};

// The records of a CSV text, broken at CR LF, LF or CR; a break at the very end starts no further
// record. A break inside a quoted field (one that starts with a double quote) belongs to the field.
[[nodiscard]] QList<CsvRecordText> SplitCsvRecords(const QString &text);

// The texts of SplitCsvRecords.
[[nodiscard]] QStringList SplitCsvLines(const QString &text);

// The fields of one line: split at every "," except inside a quoted field, whose quotes are
// removed and whose doubled quotes read as one. A line without quotes is split at every ",",
// spaces and all.
[[nodiscard]] QStringList SplitCsvFields(const QString &line);
