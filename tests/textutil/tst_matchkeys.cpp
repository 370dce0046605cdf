#include "textutil/matchkeys.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestMatchKeys : public QObject
{
    Q_OBJECT

private slots:
    void mobileKey_data();
    void mobileKey();
    void nameKey_data();
    void nameKey();
    void addressKey_data();
    void addressKey();
    void mobileFallsBackToPhoneAndAddress_data();
    void mobileFallsBackToPhoneAndAddress();
    void nameFallsBackToTheAddress_data();
    void nameFallsBackToTheAddress();
    void similarity_data();
    void similarity();
};

void TestMatchKeys::mobileKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    QTest::newRow("plain") << u"13812345678"_s << u"13812345678"_s;
    QTest::newRow("+86 and blanks") << u"+86 138 1234 5678"_s << u"13812345678"_s;
    QTest::newRow("86 glued") << u"8613812345678"_s << u"13812345678"_s;
    QTest::newRow("0086") << u"0086-138-1234-5678"_s << u"13812345678"_s;
    QTest::newRow("dashes") << u"138-1234-5678"_s << u"13812345678"_s;
    QTest::newRow("full-width digits") << u"１３８１２３４５６７８"_s << u"13812345678"_s;
    QTest::newRow("brackets") << u"(+86)138 1234 5678"_s << u"13812345678"_s;
    QTest::newRow("landline") << u"0571-88886666"_s << QString();
    QTest::newRow("ten digits") << u"1381234567"_s << QString();
    QTest::newRow("twelve digits") << u"138123456789"_s << QString();
    QTest::newRow("second digit 2") << u"12812345678"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("after a house number") << u"文三路100 13812345678"_s << u"13812345678"_s;
}

void TestMatchKeys::mobileKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(MobileKey(text), key);
}

void TestMatchKeys::nameKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");

    QTest::newRow("plain") << u"张三"_s << u"张三"_s;
    QTest::newRow("blanks") << u" 张 三 "_s << u"张三"_s;
    QTest::newRow("ideographic blank") << u"张\u3000三"_s << u"张三"_s;
    QTest::newRow("middle dot") << u"阿卜杜·艾力"_s << u"阿卜杜艾力"_s;
    QTest::newRow("full-width latin") << u"ＪＯＨＮ　Ｓｍｉｔｈ"_s << u"johnsmith"_s;
}

void TestMatchKeys::nameKey()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(NameKey(name), key);
}

void TestMatchKeys::addressKey_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");

    const QString street = u"杭州西湖文三路100号阳光花园3幢2单元501室"_s;
    QTest::newRow("marketplace form")
        << u"张三，13812345678，0571-88886666，浙江省 杭州市 西湖区 文三路100号阳光花园3幢2单元501室，310000"_s
        << u"张三"_s << street;
    QTest::newRow("suffixes dropped")
        << u"浙江 杭州 西湖 文三路100号 阳光花园3幢2单元501室"_s << u"张三"_s << street;
    QTest::newRow("province left out")
        << u"杭州市西湖区文三路100号阳光花园3幢2单元501室"_s << u"张三"_s << street;
    QTest::newRow("full-width digits and commas")
        << u"张三，１３８１２３４５６７８，浙江省，杭州市，西湖区，文三路１００号阳光花园３幢２单元５０１室"_s
        << u"张三"_s << street;
    QTest::newRow("mobile with blanks, +86")
        << u"张三 +86 138 1234 5678 浙江省杭州市西湖区文三路100号阳光花园3幢2单元501室"_s
        << u"张三"_s << street;
    QTest::newRow("municipality named twice")
        << u"北京 北京市 朝阳区 建国路88号"_s << QString() << u"朝阳建国路88号"_s;
    QTest::newRow("municipality once")
        << u"北京市朝阳区建国路88号"_s << QString() << u"朝阳建国路88号"_s;
    QTest::newRow("autonomous region")
        << u"广西壮族自治区 南宁市 青秀区 民族大道1号"_s << QString() << u"南宁青秀民族大道1号"_s;
    QTest::newRow("short house numbers stay")
        << u"人民路3-2-501"_s << QString() << u"人民路32501"_s;
    QTest::newRow("name inside a street stays")
        << u"中山，13812345678，广东省 广州市 越秀区 中山路1号"_s << u"中山"_s
        << u"广州越秀中山路1号"_s;
    QTest::newRow("blank inside the name")
        << u"孙 七，138-0000-0005，浙江省 杭州市 文三路1号"_s << u"孙 七"_s << u"杭州文三路1号"_s;
    QTest::newRow("name before the mobile without a blank")
        << u"孙七13800000005 浙江省 杭州市 文三路1号"_s << u"孙七"_s << u"杭州文三路1号"_s;
    QTest::newRow("empty") << QString() << u"张三"_s << QString();
}

void TestMatchKeys::addressKey()
{
    QFETCH(QString, addr);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(MatchKeysOf(addr, name, QString(), QString()).address, key);
}

void TestMatchKeys::mobileFallsBackToPhoneAndAddress_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("key");

    const QString addr = u"张三，13912345678，浙江省 杭州市 文三路1号"_s;
    QTest::newRow("mobile field first")
        << addr << u"13812345678"_s << QString() << u"13812345678"_s;
    QTest::newRow("a mobile in the phone field")
        << u"浙江省 杭州市 文三路1号"_s << QString() << u"137-1234-5678"_s << u"13712345678"_s;
    QTest::newRow("landline phone, address holds it")
        << addr << QString() << u"0571-88886666"_s << u"13912345678"_s;
    QTest::newRow("none anywhere")
        << u"浙江省 杭州市 文三路1号"_s << QString() << u"0571-88886666"_s << QString();
}

void TestMatchKeys::mobileFallsBackToPhoneAndAddress()
{
    QFETCH(QString, addr);
    QFETCH(QString, mobile);
    QFETCH(QString, phone);
    QFETCH(QString, key);
    QCOMPARE(MatchKeysOf(addr, u"张三"_s, mobile, phone).mobile, key);
}

// The supplier left the phone out: "name，mobile，street，postcode", with empty receiver fields.
void TestMatchKeys::nameFallsBackToTheAddress_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("receiverName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");

    const QString street = u"杭州西湖文三路100号"_s;
    QTest::newRow("four pieces") << u"张三，13800000001，浙江省 杭州市 西湖区 文三路100号，310000"_s
                                 << QString() << u"张三"_s << street;
    QTest::newRow("full-width, mobile in groups")
        << u"张 三，＋８６ １３８ ０００００ ００１，浙江省 杭州市 西湖区 文三路１００号，310000"_s
        << QString() << u"张三"_s << street;
    QTest::newRow("receiver field first")
        << u"张三，13800000001，浙江省 杭州市 西湖区 文三路100号"_s << u"李四"_s << u"李四"_s
        << u"张三浙江杭州西湖文三路100号"_s;
    QTest::newRow("second piece a landline")
        << u"张三，0571-88886666，浙江省 杭州市 西湖区 文三路100号"_s << QString() << QString()
        << u"张三浙江杭州西湖文三路100号"_s;
    QTest::newRow("second piece more than a number")
        << u"张三，手机13800000001，浙江省 杭州市 西湖区 文三路100号"_s << QString() << QString()
        << u"张三手机浙江杭州西湖文三路100号"_s;
    QTest::newRow("first piece with digits") << u"文三路100号，13800000001，浙江省 杭州市"_s
                                             << QString() << QString() << u"文三路100号浙江杭州"_s;
    QTest::newRow("two pieces") << u"张三，13800000001"_s << QString() << QString() << u"张三"_s;
}

void TestMatchKeys::nameFallsBackToTheAddress()
{
    QFETCH(QString, addr);
    QFETCH(QString, receiverName);
    QFETCH(QString, name);
    QFETCH(QString, address);
    const OrderMatchKeys keys = MatchKeysOf(addr, receiverName, QString(), QString());
    QCOMPARE(keys.name, name);
    QCOMPARE(keys.address, address);
    QCOMPARE(keys.mobile, addr.contains(u"0571"_s) ? QString() : u"13800000001"_s);
}

void TestMatchKeys::similarity_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("expected");

    QTest::newRow("same") << u"文三路100号"_s << u"文三路100号"_s << 1.0;
    QTest::newRow("nothing shared") << u"文三路"_s << u"建国路"_s << 0.0;
    // 文三 三路 路1 10 00 against 文三 三路 路2 20 00: 3 shared of 7.
    QTest::newRow("one digit") << u"文三路100"_s << u"文三路200"_s << 3.0 / 7.0;
    QTest::newRow("both empty") << QString() << QString() << 0.0;
    QTest::newRow("one character") << u"路"_s << u"路"_s << 1.0;
}

void TestMatchKeys::similarity()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, expected);
    QCOMPARE(AddressSimilarity(a, b), expected);
    QCOMPARE(AddressSimilarity(b, a), expected);
}

QTEST_GUILESS_MAIN(TestMatchKeys)
#include "tst_matchkeys.moc"
