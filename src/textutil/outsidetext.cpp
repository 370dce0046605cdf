#include "textutil/outsidetext.h"

#include <QStringDecoder>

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

} // namespace

OutsideText DecodeOutsideText(const QByteArray &bytes, QByteArrayView charset)
{
    // Decoders drop the byte order mark they read by.
    if (const std::optional<QStringConverter::Encoding> marked =
            QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked, QStringDecoder::Flag::Stateless);
        return decodeWith(decoder, bytes);
    }
    if (!charset.trimmed().isEmpty()) {
        QStringDecoder named(decoderName(charset).constData(), QStringDecoder::Flag::Stateless);
        if (named.isValid())
            return decodeWith(named, bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    OutsideText asUtf8 = decodeWith(utf8, bytes);
    if (asUtf8.valid)
        return asUtf8;
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    return decodeWith(gbk, bytes);
}
