#include "csvformat.h"

#include "apperror.h"
#include "gbk.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {
constexpr QChar quote = u'"';
constexpr QChar comma = u',';
constexpr QChar carriageReturn = u'\r';
constexpr QChar lineFeed = u'\n';

bool startsLikeFormula(const QString &value)
{
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
           first == carriageReturn;
}

bool needsQuotes(const QString &value)
{
    return value.contains(comma) || value.contains(quote) || value.contains(carriageReturn) ||
           value.contains(lineFeed);
}
} // namespace

QString CsvField(const QString &value)
{
    QString field = startsLikeFormula(value) ? u'\'' + value : value;
    if (needsQuotes(field))
        field = quote + QString(field).replace(quote, QStringLiteral("\"\"")) + quote;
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
        bytes += ToGbk(line) + "\r\n";
    return bytes;
}

void WriteCsvFile(const QString &path, const QStringList &lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(CsvFileBytes(lines)) < 0 || !file.commit())
        throw AppError(QStringLiteral("无法写入文件 %1: %2").arg(path, file.errorString()));
}

QString ExportFileName(const QString &prefix, const QDate &date)
{
    return prefix + QStringLiteral("csv") + date.toString(QStringLiteral("yyyyMMdd"));
}

QString DecodeCsvText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes); // drops a byte order mark
    if (!utf8.hasError())
        return text;

    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    text = gbk.decode(bytes);
    if (gbk.hasError())
        throw AppError(
            QStringLiteral("文件既不是 GBK 编码也不是 UTF-8 编码,请另存为 csv 文件后再导入."));
    return text;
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

QStringList SplitCsvLines(const QString &text)
{
    QStringList lines;
    qsizetype lineStart = 0;
    bool atFieldStart = true;
    bool inQuotes = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == quote) {
                if (i + 1 < text.size() && text.at(i + 1) == quote)
                    ++i;
                else
                    inQuotes = false;
            }
            ++i;
            continue;
        }
        if (c == carriageReturn || c == lineFeed) {
            lines.append(text.mid(lineStart, i - lineStart));
            if (c == carriageReturn && i + 1 < text.size() && text.at(i + 1) == lineFeed)
                ++i;
            ++i;
            lineStart = i;
            atFieldStart = true;
            continue;
        }
        inQuotes = atFieldStart && c == quote;
        atFieldStart = c == comma;
        ++i;
    }
    if (lineStart < text.size())
        lines.append(text.mid(lineStart));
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
