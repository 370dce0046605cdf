#include "exchange/csvformat.h"
#include "textutil/apperror.h"
#include "textutil/gbk.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCsvFormat : public QObject
{
    Q_OBJECT

private slots:
    void csvField_data();
    void csvField();
    void headerLine_data();
    void headerLine();
    void fileBytesAreGbkWithCrLfAfterEveryLine();
    void fileBytesWriteWhatGbkLacks();
    void fieldsBeyondGbk_data();
    void fieldsBeyondGbk();
    void exportFileName_data();
    void exportFileName();
    void writingIntoAMissingFolderRaises();
    void writingReplacesTheWholeFile();
    void splitLines_data();
    void splitLines();
    void splitRecordsKeepsLineNumbers_data();
    void splitRecordsKeepsLineNumbers();
    void splitFields_data();
    void splitFields();
    void csvValue_data();
    void csvValue();
    void recordLineReadsBack_data();
    void recordLineReadsBack();
    void decodeText_data();
    void decodeText();
    void undecodableTextRaisesNamingItsLine_data();
    void undecodableTextRaisesNamingItsLine();
};

void TestCsvFormat::csvField_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain text stays") << u"浙江省杭州市 西湖区"_s << u"浙江省杭州市 西湖区"_s;
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("long order number stays")
        << u"1234567890123456789"_s << u"1234567890123456789"_s;
    QTest::newRow("comma is quoted") << u"上海市,浦东新区"_s << u"\"上海市,浦东新区\""_s;
    QTest::newRow("quote is doubled and quoted") << u"5\" Road"_s << u"\"5\"\" Road\""_s;
    QTest::newRow("line feed is quoted") << u"a\nb"_s << u"\"a\nb\""_s;
    QTest::newRow("carriage return inside is quoted") << u"a\rb"_s << u"\"a\rb\""_s;
    QTest::newRow("single quote stays") << u"O'Hara Road"_s << u"O'Hara Road"_s;
    QTest::newRow("equals sign starts a formula")
        << u"=HYPERLINK(\"x\")"_s << u"\"'=HYPERLINK(\"\"x\"\")\""_s;
    QTest::newRow("plus sign starts a formula") << u"+86 138"_s << u"'+86 138"_s;
    QTest::newRow("minus sign starts a formula") << u"-1+1"_s << u"'-1+1"_s;
    QTest::newRow("at sign starts a formula") << u"@SUM(A1)"_s << u"'@SUM(A1)"_s;
    QTest::newRow("leading tab") << u"\tcmd"_s << u"'\tcmd"_s;
    QTest::newRow("leading carriage return is guarded and quoted") << u"\rcmd"_s << u"\"'\rcmd\""_s;
    QTest::newRow("formula sign inside stays") << u"a=b+c"_s << u"a=b+c"_s;
    QTest::newRow("apostrophe before a formula gets one more") << u"'=1"_s << u"''=1"_s;
    QTest::newRow("apostrophes before a formula get one more") << u"''+1"_s << u"'''+1"_s;
    QTest::newRow("apostrophe before plain text stays") << u"'abc"_s << u"'abc"_s;
    QTest::newRow("apostrophe alone stays") << u"'"_s << u"'"_s;
    QTest::newRow("control characters left out") << u"杭州\x01市\x1b"_s << u"杭州市"_s;
    QTest::newRow("formula behind a control character is guarded") << u"\x07=1"_s << u"'=1"_s;
    QTest::newRow("emoji stays") << u"张三😀"_s << u"张三😀"_s;
}

void TestCsvFormat::csvField()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(CsvField(value), expected);
}

void TestCsvFormat::headerLine_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("expected");

    QTest::newRow("untitled first column left out")
        << QStringList{QString(), u"交易状态"_s, u"成交日期"_s} << u"交易状态,成交日期"_s;
    QTest::newRow("several leading empties left out")
        << QStringList{QString(), QString(), u"a"_s} << u"a"_s;
    QTest::newRow("empty caption after a titled one stays")
        << QStringList{QString(), u"a"_s, QString(), u"b"_s} << u"a,,b"_s;
    QTest::newRow("trailing empty caption stays") << QStringList{u"a"_s, QString()} << u"a,"_s;
    QTest::newRow("all empty") << QStringList{QString(), QString()} << QString();
    QTest::newRow("titled first column")
        << QStringList{u"编码"_s, u"快递公司名称"_s} << u"编码,快递公司名称"_s;
}

void TestCsvFormat::headerLine()
{
    QFETCH(QStringList, captions);
    QFETCH(QString, expected);
    QCOMPARE(CsvHeaderLine(captions), expected);
}

void TestCsvFormat::fileBytesAreGbkWithCrLfAfterEveryLine()
{
    const QByteArray bytes = CsvFileBytes({u"订单号,运单号码"_s, u"1,2"_s});
    QCOMPARE(bytes, QByteArray("\xb6\xa9\xb5\xa5\xba\xc5,\xd4\xcb\xb5\xa5\xba\xc5\xc2\xeb\r\n"
                               "1,2\r\n"));
    QCOMPARE(CsvFileBytes({}), QByteArray());
}

void TestCsvFormat::fileBytesWriteWhatGbkLacks()
{
    // GB18030 writes GBK's characters with GBK's bytes, and the rest in four bytes.
    QCOMPARE(CsvFileBytes({u"张三😀"_s}), ToGbk(u"张三"_s) + QByteArray("\x94\x39\xfc\x36\r\n"));
}

void TestCsvFormat::fieldsBeyondGbk_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("count");

    QTest::newRow("GBK only") << QStringList{u"订单号,收货人"_s, u"1,张三"_s} << 0;
    QTest::newRow("an emoji in two fields")
        << QStringList{u"订单号,收货人,地址"_s, u"1,张三😀,杭州😀"_s, u"2,李四,上海"_s} << 2;
    QTest::newRow("two emoji in one quoted field")
        << QStringList{CsvRecordLine({u"1"_s, u"😀,😀"_s})} << 1;
    QTest::newRow("euro sign, written otherwise in GBK") << QStringList{u"€5"_s} << 1;
}

void TestCsvFormat::fieldsBeyondGbk()
{
    QFETCH(QStringList, lines);
    QFETCH(int, count);
    QCOMPARE(FieldsBeyondGbk(lines), count);
}

void TestCsvFormat::exportFileName_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bought pane") << u"已买_"_s << u"已买_csv20240115"_s;
    QTest::newRow("sold pane context menu has no prefix") << QString() << u"csv20240115"_s;
}

void TestCsvFormat::exportFileName()
{
    QFETCH(QString, prefix);
    QFETCH(QString, expected);
    QCOMPARE(ExportFileName(prefix, QDate(2024, 1, 15)), expected);
}

void TestCsvFormat::writingIntoAMissingFolderRaises()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY_THROWS_EXCEPTION(AppError, WriteCsvFile(folder.filePath(u"missing/x.csv"_s), {u"a"_s}));
}

void TestCsvFormat::writingReplacesTheWholeFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"x.csv"_s);
    WriteCsvFile(path, {u"a long first version"_s, u"of the file"_s});
    WriteCsvFile(path, {u"b"_s});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("b\r\n"));
}

void TestCsvFormat::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty text has no line") << QString() << QStringList{};
    QTest::newRow("CR LF") << u"a\r\nb"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("LF") << u"a\nb"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("CR") << u"a\rb"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("break at the end starts no line")
        << u"a\r\nb\r\n"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("header only") << u"h\r\n"_s << QStringList{u"h"_s};
    QTest::newRow("blank lines kept")
        << u"h\r\n\r\nb\r\n\r\n"_s << QStringList{u"h"_s, QString(), u"b"_s, QString()};
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("break inside a quoted field")
        << u"h\r\n1,\"a\r\nb\",2\r\n3"_s << QStringList{u"h"_s, u"1,\"a\r\nb\",2"_s, u"3"_s};
    QTest::newRow("doubled quote inside a quoted field")
        << u"\"x\"\"\ny\"\nz"_s << QStringList{u"\"x\"\"\ny\""_s, u"z"_s};
    QTest::newRow("quote inside an unquoted field is text")
        << u"5\" Road,\na"_s << QStringList{u"5\" Road,"_s, u"a"_s};
    QTest::newRow("unclosed quote runs to the end")
        << u"a\n\"b\nc"_s << QStringList{u"a"_s, u"\"b\nc"_s};
}

void TestCsvFormat::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitCsvLines(text), expected);
}

void TestCsvFormat::splitRecordsKeepsLineNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("records"); // text|first line|last line|unclosed quote line

    QTest::newRow("one record a line, any break")
        << u"a\r\nb\nc\rd"_s << QStringList{u"a|1|1|0"_s, u"b|2|2|0"_s, u"c|3|3|0"_s, u"d|4|4|0"_s};
    QTest::newRow("blank lines counted")
        << u"h\r\n\r\nb\r\n"_s << QStringList{u"h|1|1|0"_s, u"|2|2|0"_s, u"b|3|3|0"_s};
    QTest::newRow("quoted break joins two lines")
        << u"h\r\n1,\"a\r\nb\",2\r\n3"_s
        << QStringList{u"h|1|1|0"_s, u"1,\"a\r\nb\",2|2|3|0"_s, u"3|4|4|0"_s};
    QTest::newRow("unclosed quote runs to the end")
        << u"a\n1,\"b\nc\n"_s << QStringList{u"a|1|1|0"_s, u"1,\"b\nc\n|2|4|2"_s};
    QTest::newRow("unclosed quote after a closed one")
        << u"x,\"a\nb\",\"c\nd"_s << QStringList{u"x,\"a\nb\",\"c\nd|1|3|2"_s};
}

void TestCsvFormat::splitRecordsKeepsLineNumbers()
{
    QFETCH(QString, text);
    QFETCH(QStringList, records);
    QStringList found;
    for (const CsvRecordText &record : SplitCsvRecords(text))
        found.append(u"%1|%2|%3|%4"_s.arg(record.text)
                         .arg(record.firstLine)
                         .arg(record.lastLine)
                         .arg(record.unclosedQuoteLine));
    QCOMPARE(found, records);
}

void TestCsvFormat::splitFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("split at every comma, spaces kept")
        << u" a , b,"_s << QStringList{u" a "_s, u" b"_s, QString()};
    QTest::newRow("empty line is one empty field") << QString() << QStringList{QString()};
    QTest::newRow("quoted field with a comma")
        << u"1,\"上海市,浦东新区\",2"_s << QStringList{u"1"_s, u"上海市,浦东新区"_s, u"2"_s};
    QTest::newRow("doubled quote reads as one")
        << u"\"5\"\" Road\",x"_s << QStringList{u"5\" Road"_s, u"x"_s};
    QTest::newRow("empty quoted field") << u"\"\",x"_s << QStringList{QString(), u"x"_s};
    QTest::newRow("quote inside an unquoted field is text")
        << u"5\" Road,x"_s << QStringList{u"5\" Road"_s, u"x"_s};
    QTest::newRow("text after the closing quote kept")
        << u"\"a\"b,c"_s << QStringList{u"ab"_s, u"c"_s};
    QTest::newRow("unclosed quote takes the rest") << u"x,\"a,b"_s << QStringList{u"x"_s, u"a,b"_s};
    QTest::newRow("quoted line break") << u"\"a\r\nb\""_s << QStringList{u"a\r\nb"_s};
}

void TestCsvFormat::splitFields()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitCsvFields(line), expected);
}

void TestCsvFormat::csvValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    QTest::newRow("guarded formula") << u"'=SUM(A1)"_s << u"=SUM(A1)"_s;
    QTest::newRow("guarded plus") << u"'+86"_s << u"+86"_s;
    QTest::newRow("guarded minus") << u"'-1"_s << u"-1"_s;
    QTest::newRow("guarded at sign") << u"'@a"_s << u"@a"_s;
    QTest::newRow("guarded tab") << u"'\tx"_s << u"\tx"_s;
    QTest::newRow("guarded guarded formula") << u"''=1"_s << u"'=1"_s;
    QTest::newRow("apostrophe before plain text stays") << u"'abc"_s << u"'abc"_s;
    QTest::newRow("apostrophe alone stays") << u"'"_s << u"'"_s;
    QTest::newRow("unguarded formula stays") << u"=1"_s << u"=1"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestCsvFormat::csvValue()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QCOMPARE(CsvValue(field), value);
}

void TestCsvFormat::recordLineReadsBack_data()
{
    QTest::addColumn<QStringList>("values");

    QTest::newRow("plain") << QStringList{u"1"_s, u"韵达快递"_s, QString()};
    QTest::newRow("comma, quote and line break")
        << QStringList{u"上海市,浦东新区"_s, u"5\" Road"_s, u"楼\r\n3"_s, u"O'Hara"_s};
    QTest::newRow("formulas and apostrophes") << QStringList{u"=HYPERLINK(\"x\")"_s,
                                                             u"+86 138"_s,
                                                             u"-1"_s,
                                                             u"@me"_s,
                                                             u"'=1"_s,
                                                             u"''-2"_s,
                                                             u"'plain"_s,
                                                             u"'"_s,
                                                             u"\tcmd"_s,
                                                             u"\rcmd"_s};
}

void TestCsvFormat::recordLineReadsBack()
{
    QFETCH(QStringList, values);
    const QString text = FromGbk(CsvFileBytes({CsvRecordLine(values)}));
    const QStringList lines = SplitCsvLines(text);
    QCOMPARE(lines.size(), 1);
    QStringList readBack;
    for (const QString &field : SplitCsvFields(lines.constFirst()))
        readBack.append(CsvValue(field));
    QCOMPARE(readBack, values);
}

void TestCsvFormat::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("GBK") << ToGbk(u"收货地址,上海市"_s) << u"收货地址,上海市"_s;
    QTest::newRow("GB18030 beyond GBK")
        << QByteArray("\x94\x39\xfc\x36") + ToGbk(u"张三"_s) << u"😀张三"_s;
    QTest::newRow("UTF-8") << u"收货地址,上海市"_s.toUtf8() << u"收货地址,上海市"_s;
    QTest::newRow("UTF-8 with byte order mark")
        << QByteArray("\xef\xbb\xbf") + u"收货人"_s.toUtf8() << u"收货人"_s;
    QTest::newRow("UTF-16 LE with byte order mark")
        << QByteArray("\xff\xfe\x36\x65\x27\x8d", 6) << u"收货"_s;
    QTest::newRow("tab kept") << QByteArray("a\tb\r\n") << u"a\tb\r\n"_s;
    QTest::newRow("ASCII") << QByteArray("a,b\r\n") << u"a,b\r\n"_s;
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("GBK with lines of ASCII only")
        << ToGbk(u"收货地址\r\n1,a\r\n上海市\r\n"_s) << u"收货地址\r\n1,a\r\n上海市\r\n"_s;
    QTest::newRow("UTF-8 with byte order mark and ASCII lines")
        << QByteArray("\xef\xbb\xbf") + u"a\n收货人\nb"_s.toUtf8() << u"a\n收货人\nb"_s;
}

void TestCsvFormat::decodeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(DecodeCsvText(bytes), expected);
}

void TestCsvFormat::undecodableTextRaisesNamingItsLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("neither GBK nor UTF-8 on line 3")
        << QByteArray("h\r\na\r\nb,\x81\x20\xff\r\n", 13)
        << u"第 3 行: 文件既不是 GBK 编码也不是 UTF-8 编码,请另存为 csv 文件后再导入."_s;
    QTest::newRow("zero byte on line 2")
        << QByteArray("h\na\0b\n", 6)
        << u"第 2 行含有控制字符 U+0000: 这不是 GBK 或 UTF-8 编码的文本文件"
           "(UTF-16 编码的文件要带字节顺序标记)."_s;
    QTest::newRow("control character after CR-only breaks")
        << QByteArray("h\ra\rb\x1b") << u"第 3 行含有控制字符 U+001B"_s;

    // One line in another charset than the rest: named, never stored garbled.
    const QString mixed = u"第 3 行是 UTF-8 编码, 而文件的其他行是 GBK 编码: 一个文件只能用一种"
                          "编码, 请把整个文件另存为 GBK 或 UTF-8 编码后再导入."_s;
    QTest::newRow("GBK file, one line in UTF-8")
        << ToGbk(u"订单号,收货人\r\n1,张三\r\n"_s) + u"2,李四\r\n"_s.toUtf8() +
               ToGbk(u"3,王五\r\n4,赵六\r\n"_s)
        << mixed;
    // Three bytes a character: the UTF-8 line reads as GBK without an error.
    QTest::newRow("GBK file, one line in UTF-8 that GBK reads too")
        << ToGbk(u"订单号,收货人\n1,张三\n"_s) + u"2,李四王\n"_s.toUtf8() + ToGbk(u"3,王五\n"_s)
        << mixed;
    QTest::newRow("UTF-8 file, one line in GBK")
        << u"订单号,收货人\r\n1,张三\r\n"_s.toUtf8() + ToGbk(u"2,李四\r\n"_s) +
               u"3,王五\r\n"_s.toUtf8()
        << u"第 3 行是 GBK 编码, 而文件的其他行是 UTF-8 编码"_s;
    QTest::newRow("as many lines of each: the first decides")
        << ToGbk(u"订单号,收货人\n1,,\n"_s) + u"2,李四\n"_s.toUtf8()
        << u"第 3 行是 UTF-8 编码, 而文件的其他行是 GBK 编码"_s;
    QTest::newRow("UTF-8 with byte order mark, one line in GBK")
        << QByteArray("\xef\xbb\xbf") + u"订单号,收货人\n1,张三\n2,李四\n"_s.toUtf8() +
               ToGbk(u"3,王五\n"_s) + u"4,赵六\n"_s.toUtf8()
        << u"第 4 行是 GBK 编码, 而文件的其他行是 UTF-8 编码"_s;
    QTest::newRow("UTF-8 file, neither on line 4")
        << u"订单号,收货人\n1,张三\n2,李四\n"_s.toUtf8() + QByteArray("3,\x81\x20\xff\n")
        << u"第 4 行: 文件既不是 GBK 编码也不是 UTF-8 编码"_s;
    QTest::newRow("GBK's euro sign, then a character beyond GBK")
        << QByteArray("\x80\n\x94\x39\xfc\x36\n")
        << u"第 2 行: 文件既不是 GBK 编码也不是 UTF-8 编码"_s;
    QTest::newRow("UTF-8 with byte order mark, neither on line 2")
        << QByteArray("\xef\xbb\xbf") + u"订单号\n"_s.toUtf8() + QByteArray("3,\x81\x20\xff\n")
        << u"第 2 行: 文件既不是 GBK 编码也不是 UTF-8 编码"_s;
}

void TestCsvFormat::undecodableTextRaisesNamingItsLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        (void)DecodeCsvText(bytes);
        QFAIL("decoded");
    } catch (const AppError &error) {
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestCsvFormat)
#include "tst_csvformat.moc"
