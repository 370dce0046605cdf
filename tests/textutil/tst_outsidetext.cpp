#include "textutil/gbk.h"
#include "textutil/outsidetext.h"

#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

// The one rule for text from outside: byte order mark, the sender's charset, UTF-8, GBK.
class TestOutsideText : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
};

namespace {
QByteArray encoded(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}
} // namespace

void TestOutsideText::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text"); // when valid
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("valid");

    const QString tips = u"新版本发布,喆镕"_s; // the last two are in GBK, not in GB2312
    QTest::newRow("UTF-8, no charset")
        << tips.toUtf8() << QByteArray() << tips << u"UTF-8"_s << true;
    QTest::newRow("GBK, no charset") << ToGbk(tips) << QByteArray() << tips << u"GBK"_s << true;
    QTest::newRow("GBK named GBK") << ToGbk(tips) << QByteArray("GBK") << tips << u"GBK"_s << true;
    QTest::newRow("GBK named gb2312")
        << ToGbk(tips) << QByteArray(" gb2312 ") << tips << u"GBK"_s << true;
    QTest::newRow("UTF-8 named utf-8")
        << tips.toUtf8() << QByteArray("utf-8") << tips << u"UTF-8"_s << true;
    QTest::newRow("unknown charset falls back to the bytes")
        << ToGbk(tips) << QByteArray("x-no-such-charset") << tips << u"GBK"_s << true;
    QTest::newRow("the named charset wins over valid UTF-8")
        << QByteArray("caf\xc3\xa9") << QByteArray("ISO-8859-1") << u"cafÃ©"_s << u"ISO-8859-1"_s
        << true;
    QTest::newRow("GBK labelled UTF-8 is read by its bytes")
        << ToGbk(tips) << QByteArray("utf-8") << tips << u"GBK"_s << true;
    QTest::newRow("UTF-8 labelled GBK is read by its bytes")
        << tips.toUtf8() << QByteArray("GBK") << tips << u"UTF-8"_s << true;
    QTest::newRow("UTF-8 labelled gb2312 is read by its bytes")
        << tips.toUtf8() << QByteArray("gb2312") << tips << u"UTF-8"_s << true;
    QTest::newRow("ASCII labelled GBK stays GBK")
        << QByteArray("<html></html>") << QByteArray("GBK") << u"<html></html>"_s << u"GBK"_s
        << true;
    QTest::newRow("UTF-8 byte order mark wins over the charset")
        << encoded(tips, QStringConverter::Utf8) << QByteArray("GBK") << tips << u"UTF-8"_s << true;
    QTest::newRow("UTF-16 LE byte order mark") << encoded(tips, QStringConverter::Utf16LE)
                                               << QByteArray() << tips << u"UTF-16LE"_s << true;
    QTest::newRow("UTF-16 BE byte order mark") << encoded(tips, QStringConverter::Utf16BE)
                                               << QByteArray() << tips << u"UTF-16BE"_s << true;
    QTest::newRow("neither UTF-8 nor GBK")
        << QByteArray("a\x81\x20\xff", 4) << QByteArray() << QString() << u"GBK"_s << false;
    QTest::newRow("empty") << QByteArray() << QByteArray() << QString() << u"UTF-8"_s << true;
}

void TestOutsideText::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QFETCH(QString, encoding);
    QFETCH(bool, valid);

    const OutsideText decoded = DecodeOutsideText(bytes, charset);
    QCOMPARE(decoded.encoding.toUpper(), encoding.toUpper());
    QCOMPARE(decoded.valid, valid);
    if (valid)
        QCOMPARE(decoded.text, text);
}

QTEST_GUILESS_MAIN(TestOutsideText)
#include "tst_outsidetext.moc"
