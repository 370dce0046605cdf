#include "exchange/csvformat.h"

#include "store/platform/privatefiles.h"
#include "textutil/apperror.h"
#include "textutil/gbk.h"
#include "textutil/outsidetext.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace {
constexpr QChar quote = u'"';
constexpr QChar comma = u',';
constexpr QChar carriageReturn = u'\r';
constexpr QChar lineFeed = u'\n';
constexpr QChar apostrophe = u'\'';

bool startsLikeFormula(QStringView value)
{
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
           first == carriageReturn;
}

// A formula, or a value that reads as a guarded formula: "'=1" is written "''=1", so that taking
// the one guarding apostrophe off again gives it back.
bool needsGuard(QStringView value)
{
    qsizetype start = 0;
    while (start < value.size() && value.at(start) == apostrophe)
        ++start;
    return startsLikeFormula(value.sliced(start));
}

QByteArray toGb18030(const QString &text)
{
    QStringEncoder gb18030("GB18030");
    Q_ASSERT(gb18030.isValid());
    return gb18030.encode(text);
}

// What the import refuses as the mark of a binary file; tab, CR and LF belong to the text.
bool isDroppedControl(QChar c)
{
    return c.unicode() < 0x20 && c != u'\t' && c != carriageReturn && c != lineFeed;
}

bool needsQuotes(const QString &value)
{
    return value.contains(comma) || value.contains(quote) || value.contains(carriageReturn) ||
           value.contains(lineFeed);
}

// The number of the line (from 1) that `position` lies on; CR LF, LF and CR each end a line.
int lineAt(QStringView text, qsizetype position)
{
    int line = 1;
    for (qsizetype i = 0; i < position; ++i) {
        const QChar c = text.at(i);
        if (c == lineFeed || (c == carriageReturn && text.at(i + 1) != lineFeed))
            ++line;
    }
    return line;
}

// The first character below a blank other than tab, CR and LF; -1 when there is none.
qsizetype firstControlCharacter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
            return i;
    }
    return -1;
}

QString unreadableLine(int line)
{
    return QStringLiteral(
               "第 %1 行: 文件既不是 GBK 编码也不是 UTF-8 编码,请另存为 csv 文件后再导入.")
        .arg(line);
}

// How the bytes of one line read.
enum class LineCharset { Ascii, Utf8, Gbk, Neither };

QString charsetName(LineCharset charset)
{
    return charset == LineCharset::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("GBK");
}

// Reads line after line with the same decoders.
class LineCharsetReader
{
public:
    // Valid UTF-8 beyond ASCII is taken for UTF-8: GBK reads most of it without an error, as
    // other characters.
    [[nodiscard]] LineCharset charsetOf(QByteArrayView line)
    {
        if (std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; }))
            return LineCharset::Ascii;
        if (reads(m_utf8, line))
            return LineCharset::Utf8;
        if (reads(m_gb18030, line) || reads(m_gbk, line))
            return LineCharset::Gbk;
        return LineCharset::Neither;
    }

private:
    static bool reads(QStringDecoder &decoder, QByteArrayView line)
    {
        decoder.resetState();
        // The bytes are decoded when the result is taken as a text.
        const QString text = decoder.decode(line);
        return !decoder.hasError();
    }

    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QStringDecoder m_gb18030{"GB18030", QStringDecoder::Flag::Stateless};
    QStringDecoder m_gbk{"GBK", QStringDecoder::Flag::Stateless};
};

// The first line of `bytes` (from 1) in no charset, or in another than the file's, with its
// charset; 0 when every line is in the file's. The file's charset is `fileCharset`, or where that
// is Ascii the charset of most lines (of the first line beyond ASCII where as many are in each).
// Line breaks are single bytes that no UTF-8 or GBK character contains.
std::pair<int, LineCharset> firstLineOutOfCharset(QByteArrayView bytes, LineCharset fileCharset)
{
    LineCharsetReader reader;
    QList<LineCharset> lines;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\r' && bytes.at(end) != '\n')
            ++end;
        lines.append(reader.charsetOf(bytes.sliced(start, end - start)));
        if (end + 1 < bytes.size() && bytes.at(end) == '\r' && bytes.at(end + 1) == '\n')
            ++end;
        start = end + 1;
    }
    if (const qsizetype neither = lines.indexOf(LineCharset::Neither); neither >= 0)
        return {int(neither) + 1, LineCharset::Neither};
    if (fileCharset == LineCharset::Ascii) {
        const qsizetype utf8 = lines.count(LineCharset::Utf8);
        const qsizetype gbk = lines.count(LineCharset::Gbk);
        fileCharset = utf8 > gbk ? LineCharset::Utf8 : LineCharset::Gbk;
        if (utf8 == gbk)
            fileCharset = lines.indexOf(LineCharset::Utf8) < lines.indexOf(LineCharset::Gbk)
                              ? LineCharset::Utf8
                              : LineCharset::Gbk;
    }
    for (qsizetype line = 0; line < lines.size(); ++line) {
        if (lines.at(line) != LineCharset::Ascii && lines.at(line) != fileCharset)
            return {int(line) + 1, lines.at(line)};
    }
    return {0, LineCharset::Ascii};
}

// Refuses the text when a line is in no charset or in another than the rest of the file's;
// `fileCharset` is the charset a byte order mark names, else Ascii.
void refuseMixedCharsets(QByteArrayView bytes, LineCharset fileCharset)
{
    const auto [line, charset] = firstLineOutOfCharset(bytes, fileCharset);
    if (charset == LineCharset::Neither)
        throw AppError(unreadableLine(line));
    if (line > 0) {
        const LineCharset other =
            charset == LineCharset::Utf8 ? LineCharset::Gbk : LineCharset::Utf8;
        throw AppError(QStringLiteral("第 %1 行是 %2 编码, 而文件的其他行是 %3 编码: 一个文件只能用"
                                      "一种编码, 请把整个文件另存为 GBK 或 UTF-8 编码后再导入.")
                           .arg(line)
                           .arg(charsetName(charset), charsetName(other)));
    }
}
} // namespace

QString CsvField(const QString &value)
{
    QString field = value;
    field.removeIf(isDroppedControl);
    if (needsGuard(field))
        field.prepend(apostrophe);
    if (needsQuotes(field))
        field = quote + QString(field).replace(quote, QStringLiteral("\"\"")) + quote;
    return field;
}

QString CsvValue(const QString &field)
{
    if (field.startsWith(apostrophe) && needsGuard(QStringView(field).sliced(1)))
        return field.sliced(1);
    return field;
}

QString CsvRecordLine(const QStringList &values)
{
    QStringList fields;
    fields.reserve(values.size());
    for (const QString &value : values)
        fields.append(CsvField(value));
    return fields.join(comma);
}

QString CsvHeaderLine(const QStringList &captions)
{
    QString line;
    for (const QString &caption : captions) {
        if (!line.isEmpty())
            line += comma;
        line += CsvField(caption);
    }
    return line;
}

QByteArray CsvFileBytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toGb18030(line) + "\r\n";
    return bytes;
}

namespace {
int fieldsBeyondGbkOf(const QString &line)
{
    const QStringList fields = SplitCsvFields(line);
    return static_cast<int>(std::count_if(fields.cbegin(), fields.cend(), [](const QString &field) {
        return toGb18030(field) != ToGbk(field);
    }));
}

// The bytes gathered before they go to the file: a write per line would cost a call each.
constexpr qsizetype csvWriteChunk = 1 << 16;
} // namespace

int FieldsBeyondGbk(const QStringList &lines)
{
    int count = 0;
    for (const QString &line : lines)
        count += fieldsBeyondGbkOf(line);
    return count;
}

void WriteCsvFile(const QString &path, const QStringList &lines)
{
    CsvFileWriter file(path);
    for (const QString &line : lines)
        file.writeLine(line);
    file.commit();
}

CsvFileWriter::CsvFileWriter(const QString &path)
    : m_file(std::make_unique<QSaveFile>(path))
{
    // Exports hold consumers' names, phones and addresses.
    if (!m_file->open(QIODevice::WriteOnly))
        fail();
    KeepPrivate(*m_file);
}

CsvFileWriter::~CsvFileWriter() = default;

void CsvFileWriter::writeLine(const QString &line)
{
    m_pending += toGb18030(line);
    m_pending += "\r\n";
    m_beyondGbk += fieldsBeyondGbkOf(line);
    if (m_pending.size() >= csvWriteChunk)
        flush();
}

void CsvFileWriter::flush()
{
    if (m_file->write(m_pending) < 0)
        fail();
    m_pending.clear();
}

void CsvFileWriter::commit()
{
    flush();
    if (!m_file->commit())
        fail();
}

void CsvFileWriter::fail() const
{
    throw AppError(
        QStringLiteral("无法写入文件 %1: %2").arg(m_file->fileName(), m_file->errorString()));
}

QString ExportFileName(const QString &prefix, const QDate &date)
{
    return prefix + QStringLiteral("csv") + date.toString(QStringLiteral("yyyyMMdd"));
}

QString DecodeCsvText(const QByteArray &bytes)
{
    OutsideText decoded = DecodeOutsideText(bytes);
    if (decoded.encoding == u"GBK") {
        // GB18030 reads GBK alike, and also what our own exports write beyond GBK (an emoji).
        QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
        QString text = gb18030.decode(bytes);
        if (!gb18030.hasError())
            decoded = {std::move(text), QStringLiteral("GB18030"), true};
    }
    const qsizetype control = firstControlCharacter(decoded.text);
    if (control >= 0)
        throw AppError(
            QStringLiteral("第 %1 行含有控制字符 U+%2: 这不是 GBK 或 UTF-8 编码的文本文件"
                           "(UTF-16 编码的文件要带字节顺序标记).")
                .arg(lineAt(decoded.text, control))
                .arg(QString::number(decoded.text.at(control).unicode(), 16)
                         .toUpper()
                         .rightJustified(4, u'0')));
    // Every line in one charset: a line in another would be stored garbled.
    const std::optional<QStringConverter::Encoding> marked =
        QStringConverter::encodingForData(bytes);
    if (marked == QStringConverter::Utf8)
        refuseMixedCharsets(QByteArrayView(bytes).sliced(3), LineCharset::Utf8);
    else if (!marked && decoded.encoding != u"UTF-8") // valid UTF-8 throughout is UTF-8
        refuseMixedCharsets(bytes, LineCharset::Ascii);
    // Lines that GB18030 and GBK each read, but neither all of them.
    if (!decoded.valid)
        throw AppError(unreadableLine(
            lineAt(decoded.text, decoded.text.indexOf(QChar::ReplacementCharacter))));
    return decoded.text;
}

QString ReadCsvText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取文件 %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("无法读取文件 %1: %2").arg(path, file.errorString()));
    return DecodeCsvText(bytes);
}

QList<CsvRecordText> SplitCsvRecords(const QString &text)
{
    QList<CsvRecordText> records;
    qsizetype recordStart = 0;
    int line = 1;
    int recordLine = 1;
    int quoteLine = 0; // the line of the quote that opened the field we are in
    bool atFieldStart = true;
    const auto endRecord = [&](qsizetype end) {
        records.append({text.mid(recordStart, end - recordStart), recordLine, line, quoteLine});
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        const bool lineBreak = c == carriageReturn || c == lineFeed;
        qsizetype next = i + 1;
        if (c == carriageReturn && next < text.size() && text.at(next) == lineFeed)
            ++next;
        if (quoteLine > 0) {
            if (c == quote) {
                if (next < text.size() && text.at(next) == quote)
                    ++next;
                else
                    quoteLine = 0;
            }
        } else if (lineBreak) {
            endRecord(i);
            recordStart = next;
            recordLine = line + 1;
            atFieldStart = true;
        } else {
            if (atFieldStart && c == quote)
                quoteLine = line;
            atFieldStart = c == comma;
        }
        if (lineBreak)
            ++line;
        i = next;
    }
    if (recordStart < text.size())
        endRecord(text.size());
    return records;
}

QStringList SplitCsvLines(const QString &text)
{
    QStringList lines;
    for (CsvRecordText &record : SplitCsvRecords(text))
        lines.append(std::move(record.text));
    return lines;
}

QStringList SplitCsvFields(const QString &line)
{
    if (!line.contains(quote))
        return line.split(comma);

    QStringList fields;
    QString field;
    qsizetype i = 0;
    for (;;) {
        if (i < line.size() && line.at(i) == quote) {
            // A quoted field: up to the closing quote; anything after it up to the next comma is
            // kept as it stands.
            ++i;
            while (i < line.size()) {
                if (line.at(i) == quote) {
                    if (i + 1 < line.size() && line.at(i + 1) == quote) {
                        field += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line.at(i++);
            }
        }
        const qsizetype next = line.indexOf(comma, i);
        field += line.mid(i, next < 0 ? -1 : next - i);
        fields.append(field);
        field.clear();
        if (next < 0)
            break;
        i = next + 1;
    }
    return fields;
}
