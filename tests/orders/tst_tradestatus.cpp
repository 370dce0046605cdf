/*
 * Checks how order status texts, the codes 1 to 5 and the query tokens map onto one another. The
 * tables in the _data functions feed the test functions of the same names, one run per row, so a
 * new case is a new row. Texts go to codes and back, with -1 and 未知 standing for whatever has no
 * match. The last two tests start from a StatusBoxes value, whose five flags follow the order of
 * the codes.
 */
#include "orders/tradestatus.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Tests of the trade status texts, codes and query tokens.
class TestTradeStatus : public QObject
{
    Q_OBJECT

private slots:
    void statusToCode_data();
    void statusToCode();
    void codeToStatus_data();
    void codeToStatus();
    void auctionStatusToken_data();
    void auctionStatusToken();
    void selectedStatusTexts();
};

void TestTradeStatus::statusToCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");

    // Codes 1 and 2 are also found inside longer texts. When a text holds both 已付款 and 已发货, as in
    // the row where shipped wins over paid, the result is 1.
    QTest::newRow("shipped") << u"卖家已发货"_s << 1;
    QTest::newRow("seller ships") << u"卖家发货"_s << 1;
    QTest::newRow("shipped, waiting for the buyer") << u"卖家已发货，等待买家确认"_s << 1;
    QTest::newRow("merchant has shipped inside") << u"商家已发货，请耐心等待"_s << 1;
    QTest::newRow("shipped wins over paid") << u"买家已付款，商品已发货"_s << 1;
    QTest::newRow("paid") << u"买家已付款"_s << 2;
    // This text ends in 卖家发货, which on its own gives 1. The expected 2 means that wording may
    // count only as a whole text, or after the paid check.
    QTest::newRow("paid, waiting for the seller") << u"买家已付款，等待卖家发货"_s << 2;
    QTest::newRow("paid inside") << u"订单已付款"_s << 2;
    QTest::newRow("waiting for payment") << u"等待买家付款"_s << 3;
    QTest::newRow("item ordered") << u"拍下宝贝"_s << 3;
    // Codes 3 and 4 need the exact text: one trailing blank is enough to get -1, so the input is
    // not trimmed first.
    QTest::newRow("waiting for payment with a blank") << u"等待买家付款 "_s << -1;
    QTest::newRow("closed") << u"交易关闭"_s << 4;
    QTest::newRow("closed with a blank") << u"交易关闭 "_s << -1;
    QTest::newRow("closed inside a longer text") << u"交易关闭(超时)"_s << -1;
    QTest::newRow("completed") << u"交易成功"_s << 5;
    QTest::newRow("receipt confirmed") << u"确认收货"_s << 5;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("unknown text") << u"退款中"_s << -1;
    QTest::newRow("token is not a text") << u"SEND"_s << -1;
}

void TestTradeStatus::statusToCode()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(static_cast<int>(StatusToCode(text)), code);
}

void TestTradeStatus::codeToStatus_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("1") << 1 << u"卖家已发货"_s;
    QTest::newRow("2") << 2 << u"买家已付款"_s;
    QTest::newRow("3") << 3 << u"等待买家付款"_s;
    QTest::newRow("4") << 4 << u"交易关闭"_s;
    QTest::newRow("5") << 5 << u"交易成功"_s;
    // Codes outside 1 to 5 share one text, so they cannot be recovered from it, and the round trip
    // in codeToStatus leaves them out.
    QTest::newRow("0") << 0 << u"未知"_s;
    QTest::newRow("6") << 6 << u"未知"_s;
    QTest::newRow("-1") << -1 << u"未知"_s;
}

void TestTradeStatus::codeToStatus()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(CodeToStatus(code), text);
    if (code >= 1 && code <= 5)
        QCOMPARE(static_cast<int>(StatusToCode(text)), code);
}

void TestTradeStatus::auctionStatusToken_data()
{
    QTest::addColumn<StatusBoxes>("boxes");
    QTest::addColumn<QString>("token");

    QTest::newRow("none checked") << StatusBoxes{} << u"ALL"_s;
    QTest::newRow("all checked") << StatusBoxes{true, true, true, true, true} << u"ALL"_s;
    // A token names one status. With two boxes checked the query therefore widens to ALL instead
    // of taking the first box.
    QTest::newRow("two checked") << StatusBoxes{true, true, false, false, false} << u"ALL"_s;
    QTest::newRow("only 1") << StatusBoxes{true, false, false, false, false} << u"SEND"_s;
    QTest::newRow("only 2") << StatusBoxes{false, true, false, false, false} << u"PAID"_s;
    QTest::newRow("only 3") << StatusBoxes{false, false, true, false, false} << u"NOT_PAID"_s;
    QTest::newRow("only 4") << StatusBoxes{false, false, false, true, false} << u"DROP"_s;
    QTest::newRow("only 5") << StatusBoxes{false, false, false, false, true} << u"SUCCESS"_s;
}

void TestTradeStatus::auctionStatusToken()
{
    QFETCH(StatusBoxes, boxes);
    QFETCH(QString, token);
    QCOMPARE(AuctionStatusToken(boxes), token);
}

void TestTradeStatus::selectedStatusTexts()
{
    QCOMPARE(SelectedStatusTexts(StatusBoxes{}), QStringList());
    // Boxes 2 and 5 give the texts of codes 2 and 5, in that order. No box gives an empty list
    // here, although the token for it is ALL.
    QCOMPARE(SelectedStatusTexts(StatusBoxes{false, true, false, false, true}),
             (QStringList{u"买家已付款"_s, u"交易成功"_s}));
}

QTEST_GUILESS_MAIN(TestTradeStatus)
#include "tst_tradestatus.moc"
