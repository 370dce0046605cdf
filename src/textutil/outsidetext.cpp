#include "textutil/outsidetext.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

OutsideText decodeWith(QStringDecoder &decoder, const QByteArray &bytes)
{
    OutsideText result;
    result.text = decoder.decode(bytes);
    result.encoding = QString::fromLatin1(decoder.name());
    result.valid = !decoder.hasError();
    return result;
}

// The GB2312 label is given to GBK text as often as not; GBK reads both.
QByteArray decoderName(QByteArrayView charset)
{
    const QByteArray name = charset.trimmed().toByteArray().toLower();
    if (name == "gb2312" || name == "x-gbk" || name == "cp936")
        return QByteArrayLiteral("GBK");
    return name;
}

bool isGbkFamily(const QByteArray &decoderName)
{
    const QByteArray name = decoderName.toLower();
    return name == "gbk" || name == "gb18030";
}

bool hasNonAscii(const QByteArray &bytes)
{
    return std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) != 0; });
}

} // namespace

OutsideText DecodeOutsideText(const QByteArray &bytes, QByteArrayView charset)
{
    // Decoders drop the byte order mark they read by.
    if (const std::optional<QStringConverter::Encoding> marked =
            QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked, QStringDecoder::Flag::Stateless);
        return decodeWith(decoder, bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    OutsideText asUtf8 = decodeWith(utf8, bytes);
    if (!charset.trimmed().isEmpty()) {
        const QByteArray name = decoderName(charset);
        QStringDecoder named(name.constData(), QStringDecoder::Flag::Stateless);
        if (named.isValid()) {
            OutsideText asNamed = decodeWith(named, bytes);
            // A GBK decoder reads most UTF-8 bytes without an error, as other characters: there,
            // valid UTF-8 beyond ASCII tells more than the label does.
            const bool labelHidesUtf8 = isGbkFamily(name) && asUtf8.valid && hasNonAscii(bytes);
            if (asNamed.valid && !labelHidesUtf8)
                return asNamed;
        }
    }
    if (asUtf8.valid)
        return asUtf8;
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    return decodeWith(gbk, bytes);
}

QByteArray CharsetOfContentType(QByteArrayView contentType)
{
    const QList<QByteArray> parts = contentType.toByteArray().split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        if (parameter.toLower().startsWith("charset="))
            return parameter.sliced(8).trimmed().replace('"', QByteArray());
    }
    return {};
}
