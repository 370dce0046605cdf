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

// The first line of `bytes` that GBK cannot read, counted from 1; 0 when there is none. Line
// breaks are single bytes that no GBK character contains.
int firstLineNotGbk(const QByteArray &bytes)
{
    int line = 1;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\r' && bytes.at(end) != '\n')
            ++end;
        QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
        // The bytes are decoded when the result is taken as a text.
        const QString decoded = gbk.decode(QByteArrayView(bytes).sliced(start, end - start));
        if (gbk.hasError())
            return line;
        if (end + 1 < bytes.size() && bytes.at(end) == '\r' && bytes.at(end + 1) == '\n')
            ++end;
        start = end + 1;
        ++line;
    }
    return 0;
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

int FieldsBeyondGbk(const QStringList &lines)
{
    int count = 0;
    for (const QString &line : lines) {
        const QStringList fields = SplitCsvFields(line);
        count += static_cast<int>(
            std::count_if(fields.cbegin(), fields.cend(),
                          [](const QString &field) { return toGb18030(field) != ToGbk(field); }));
    }
    return count;
}

void WriteCsvFile(const QString &path, const QStringList &lines)
{
    // Exports hold consumers' names, phones and addresses.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly))
        KeepPrivate(file);
    if (!file.isOpen() || file.write(CsvFileBytes(lines)) < 0 || !file.commit())
        throw AppError(QStringLiteral("无法写入文件 %1: %2").arg(path, file.errorString()));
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
    if (!decoded.valid)
        throw AppError(
            QStringLiteral(
                "第 %1 行: 文件既不是 GBK 编码也不是 UTF-8 编码,请另存为 csv 文件后再导入.")
                .arg(firstLineNotGbk(bytes)));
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
