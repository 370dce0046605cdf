#include "shipping/consignpage.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Makes ShipmentKind known to Qt's metatype system, because addColumn and QFETCH carry the kind
// column through type-erased test data.
Q_DECLARE_METATYPE(ShipmentKind)

class TestConsignPage : public QObject
{
    Q_OBJECT

private slots:
    void consignPageAddress_data();
    void consignPageAddress();
    void planShipment_data();
    void planShipment();
    void linkTextMatches_data();
    void linkTextMatches();
    void confirmButtonMarkup_data();
    void confirmButtonMarkup();
    void planConfirmClicks_data();
    void planConfirmClicks();
    void successPage_data();
    void successPage();
    void postedWaybill_data();
    void postedWaybill();
    void waybillRefusal_data();
    void waybillRefusal();
    void readConsignPage_data();
    void readConsignPage();
    void traceLines();
};

void TestConsignPage::consignPageAddress_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<QString>("expected");

    QTest::newRow("simulator origin")
        << u"http://127.0.0.1:8123"_s << u"281938475610"_s
        << u"http://127.0.0.1:8123/user/consign.htm?trade_id=281938475610"_s;
    QTest::newRow("marketplace host") << u"http://wuliu.taobao.com"_s << u"7"_s
                                      << u"http://wuliu.taobao.com/user/consign.htm?trade_id=7"_s;
    // The & and = inside the order number must come out as %26 and %3D. Then 1&trade_id=2 stays
    // one value and does not start a second trade_id key.
    QTest::newRow("order number cannot add query keys")
        << u"http://127.0.0.1:8123"_s << u"1&trade_id=2"_s
        << u"http://127.0.0.1:8123/user/consign.htm?trade_id=1%26trade_id%3D2"_s;
}

void TestConsignPage::consignPageAddress()
{
    QFETCH(QString, origin);
    QFETCH(QString, orderNumber);
    QFETCH(QString, expected);
    // The fully encoded form is compared because the escapes expected by the last row have to be
    // visible in it.
    QCOMPARE(ConsignPageAddress(origin, orderNumber).toString(QUrl::FullyEncoded), expected);
}

void TestConsignPage::planShipment_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("buttonId");
    QTest::addColumn<QString>("companyId");
    QTest::addColumn<ShipmentKind>("kind");
    QTest::addColumn<QString>("confirmKey");
    QTest::addColumn<QString>("waybillInput");
    QTest::addColumn<QString>("optionValue");

    // For an own block the button id serves twice: it is the confirm key, and appended to
    // offlineMailNo it names the waybill input, so SF gives offlineMailNoSF.
    QTest::newRow("own block") << u"快递"_s << u"SF"_s << u""_s << ShipmentKind::OwnBlock << u"SF"_s
                               << u"offlineMailNoSF"_s << u""_s;
    // With OTHER the waybill input id is fixed and no longer built from the button id. The company
    // id, here 1216, becomes the option value that tells the companies apart.
    QTest::newRow("other company by option value")
        << u"快递"_s << u"OTHER"_s << u"1216"_s << ShipmentKind::OtherCompany << u"OTHER"_s
        << u"logis:other"_s << u"1216"_s;
    QTest::newRow("not in the table")
        << u"快递"_s << u""_s << u""_s << ShipmentKind::NotInTable << u""_s << u""_s << u""_s;
    // An empty button id is enough for NotInTable. The company id 99 does not rescue the row and
    // does not reach the plan.
    QTest::newRow("row without a code")
        << u"快递"_s << u""_s << u"99"_s << ShipmentKind::NotInTable << u""_s << u""_s << u""_s;
    // The method outranks the company: SF would give an own block, but virtual goods take the
    // fixed key logis:noLogis and have no waybill input.
    QTest::newRow("virtual goods ignore the company")
        << u"虚拟物品"_s << u"SF"_s << u""_s << ShipmentKind::VirtualGoods << u"logis:noLogis"_s
        << u""_s << u""_s;
    QTest::newRow("virtual goods without a company")
        << u"虚拟物品"_s << u""_s << u""_s << ShipmentKind::VirtualGoods << u"logis:noLogis"_s
        << u""_s << u""_s;
    // The leading blank is not trimmed, so this is not the virtual goods method and EMS is planned
    // like an ordinary courier.
    QTest::newRow("method compared exactly")
        << u" 虚拟物品"_s << u"EMS"_s << u""_s << ShipmentKind::OwnBlock << u"EMS"_s
        << u"offlineMailNoEMS"_s << u""_s;
    // Lower-case other is just another button id. It yields offlineMailNoother, and the company id
    // 5 stays out of the plan.
    QTest::newRow("OTHER compared exactly")
        << u"快递"_s << u"other"_s << u"5"_s << ShipmentKind::OwnBlock << u"other"_s
        << u"offlineMailNoother"_s << u""_s;
}

void TestConsignPage::planShipment()
{
    QFETCH(QString, method);
    QFETCH(QString, buttonId);
    QFETCH(QString, companyId);
    QFETCH(ShipmentKind, kind);
    QFETCH(QString, confirmKey);
    QFETCH(QString, waybillInput);
    QFETCH(QString, optionValue);

    // The braces fill the button id first, then the company id. Both are QString, so swapping them
    // would still compile and show up as failing rows.
    const ShipmentPlan plan = PlanShipment(method, {buttonId, companyId});
    QCOMPARE(plan.kind, kind);
    QCOMPARE(plan.confirmKey, confirmKey);
    QCOMPARE(plan.waybillInputId, waybillInput);
    QCOMPARE(plan.companyOptionValue, optionValue);
}

void TestConsignPage::linkTextMatches_data()
{
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("matches");

    QTest::newRow("same text") << u"自己联系物流"_s << u"自己联系物流"_s << true;
    QTest::newRow("blanks and line breaks around")
        << u"\r\n  自己联系物流\t "_s << u"自己联系物流"_s << true;
    QTest::newRow("ASCII case ignored") << u"Other Link"_s << u"OTHER link"_s << true;
    // Case folding stops at ASCII letters. An ordinary case-insensitive QString comparison would
    // treat é and É as equal and break this row.
    QTest::newRow("non-ASCII case kept") << u"é"_s << u"É"_s << false;
    // QString::trimmed also strips U+3000, so using it on the link text would turn this row into a
    // match. Spaces, tabs and line breaks are removed, the full-width blank is not.
    QTest::newRow("full-width blank kept") << u"\u3000其他物流公司"_s << u"其他物流公司"_s << false;
    QTest::newRow("part of the text") << u"联系物流"_s << u"自己联系物流"_s << false;
}

void TestConsignPage::linkTextMatches()
{
    QFETCH(QString, linkText);
    QFETCH(QString, wanted);
    QFETCH(bool, matches);
    QCOMPARE(LinkTextMatches(linkText, wanted), matches);
}

void TestConsignPage::confirmButtonMarkup_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("otherConfirm");
    QTest::addColumn<bool>("genericConfirm");

    QTest::newRow("other-companies confirm")
        << uR"(<BUTTON class="confirm logis:otherConfirm small-btn">确认</BUTTON>)"_s << true
        << false;
    // The class name logis:otherConfirm is matched with its case, so a lower-case c is enough to
    // reject the button.
    QTest::newRow("other-companies confirm in another case")
        << uR"(<button class="confirm logis:otherconfirm small-btn">确认</button>)"_s << false
        << false;
    QTest::newRow("generic confirm as serialised")
        << uR"(<BUTTON class="confirm small-btn" onclick=onsubmitForm()>确定</BUTTON>)"_s << false
        << true;
    // Unlike the other-companies check, the generic one ignores case in the tag, the attribute
    // names and their values.
    QTest::newRow("generic confirm in another case")
        << uR"(<button CLASS="Confirm Small-Btn" ONCLICK=ONSUBMITFORM()>确定</button>)"_s << false
        << true;
    // Quotes around the handler defeat the generic check, which expects the unquoted form. The raw
    // string needs the x delimiter because the markup itself contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    QTest::newRow("generic confirm with a quoted handler")
        << uR"x(<BUTTON class="confirm small-btn" onclick="onsubmitForm()">确定</BUTTON>)x"_s
        << false << false;
    QTest::newRow("another button") << u"<BUTTON class=cancel>取消</BUTTON>"_s << false << false;
}

void TestConsignPage::confirmButtonMarkup()
{
    QFETCH(QString, markup);
    QFETCH(bool, otherConfirm);
    QFETCH(bool, genericConfirm);
    // Both checks see the same markup, so a row also proves that one check does not accept the
    // other's button.
    QCOMPARE(IsOtherCompaniesConfirmButton(markup), otherConfirm);
    QCOMPARE(IsGenericConfirmButton(markup), genericConfirm);
}

void TestConsignPage::planConfirmClicks_data()
{
    // The sample buttons come from ConsignPage, so these rows keep working on markup the two
    // recognisers accept if that markup changes.
    const QString other = ConsignPage::otherCompaniesConfirmMarkup();
    const QString generic = ConsignPage::genericConfirmMarkup();
    const QString cancel = u"<BUTTON class=cancel>取消</BUTTON>"_s;

    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("keyElementExists");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("clickKeyElement");
    QTest::addColumn<int>("clicked"); // the one button clicked, -1 for none
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QStringList>("trace");

    // When the element named by the key exists it is clicked itself. The generic button in the
    // list is then left alone and the index stays -1.
    QTest::newRow("own block button present")
        << u"SF"_s << true << QStringList{generic} << true << -1 << false << QStringList{};
    // The index counts all buttons in the list, starting at 0. A second generic button at index 2
    // must not be clicked as well, since one confirmation is wanted per shipment.
    QTest::newRow("own block button missing, two generic buttons: the first only")
        << u"SF"_s << false << QStringList{generic, cancel, generic} << false << 0 << false
        << QStringList{};
    // An own block does not fall back to the other-companies button. The failure leaves two trace
    // lines: the error code, then the markup of the last button, here cancel.
    QTest::newRow("own block button missing, no generic button")
        << u"SF"_s << false << QStringList{other, cancel} << false << -1 << true
        << QStringList{u"ERR:SEND:[3]"_s, cancel};
    // With no buttons there is no markup to report, yet the second trace line remains as an empty
    // string.
    QTest::newRow("own block button missing, page without buttons")
        << u"SF"_s << false << QStringList{} << false << -1 << true
        << QStringList{u"ERR:SEND:[3]"_s, QString()};
    // The missing virtual goods button falls back to the generic one just as an own block does.
    // Its index is 1 because cancel comes first.
    QTest::newRow("virtual goods button missing, generic button")
        << u"logis:noLogis"_s << false << QStringList{cancel, generic} << false << 1 << false
        << QStringList{};
    QTest::newRow("other companies, two buttons: the first only")
        << u"OTHER"_s << false << QStringList{other, generic, other} << false << 0 << false
        << QStringList{};
    // For OTHER a missing button is not a failure: nothing is clicked, failed stays false and
    // nothing is traced. The generic button is no substitute here.
    QTest::newRow("other companies without their button")
        << u"OTHER"_s << false << QStringList{generic} << false << -1 << false << QStringList{};
    // Without a key the plan fails at once, even though a generic button is there, and it fails
    // without a trace line.
    QTest::newRow("no key") << u""_s << false << QStringList{generic} << false << -1 << true
                            << QStringList{};
}

void TestConsignPage::planConfirmClicks()
{
    QFETCH(QString, key);
    QFETCH(bool, keyElementExists);
    QFETCH(QStringList, buttons);
    QFETCH(bool, clickKeyElement);
    QFETCH(int, clicked);
    QFETCH(bool, failed);
    QFETCH(QStringList, trace);

    const ConfirmClicks clicks = PlanConfirmClicks(key, keyElementExists, buttons);
    QCOMPARE(clicks.clickKeyElement, clickKeyElement);
    QCOMPARE(clicks.button, clicked);
    QCOMPARE(clicks.failed, failed);
    QCOMPARE(clicks.traceLines, trace);
}

void TestConsignPage::successPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("shipped");

    QTest::newRow("success page") << u"<BODY><DIV>恭喜您，操作成功</DIV></BODY>"_s << true;
    // The marker is searched as a substring, so neither its depth in the markup nor the extra ！
    // after it matters.
    QTest::newRow("marker deep in the body")
        << u"<BODY><P>x</P><DIV><SPAN>恭喜您，操作成功！</SPAN></DIV></BODY>"_s << true;
    // The marker contains a full-width comma. The same words with an ASCII comma do not count as
    // success.
    QTest::newRow("ASCII comma") << u"<BODY>恭喜您,操作成功</BODY>"_s << false;
    QTest::newRow("error page") << u"<BODY>系统繁忙</BODY>"_s << false;
    QTest::newRow("empty page") << u""_s << false;
}

void TestConsignPage::successPage()
{
    QFETCH(QString, page);
    QFETCH(bool, shipped);
    QCOMPARE(IsShipmentConfirmedPage(page), shipped);
}

void TestConsignPage::postedWaybill_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("posted");

    // Normalising drops the blanks and the hyphen, turns the letters to upper case and the
    // full-width ５６ into 56.
    QTest::newRow("a waybill in its normal form")
        << u"快递"_s << u" yt-1234 ５６ "_s << u"YT123456"_s;
    // For virtual goods the text is free-form, so the hyphen, the lower case and even the trailing
    // blank survive.
    QTest::newRow("virtual goods keep their text") << u"虚拟物品"_s << u"card-7 "_s << u"card-7 "_s;
}

void TestConsignPage::postedWaybill()
{
    QFETCH(QString, method);
    QFETCH(QString, typed);
    QFETCH(QString, posted);
    QCOMPARE(PostedWaybill(method, typed), posted);
}

void TestConsignPage::waybillRefusal_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("sentence");

    // The page is examined line by line, and the refusing line is returned without the blanks
    // around it.
    QTest::newRow("不符合规则") << u"发货\n 运单号不符合规则，请核对后重新填写。 \n返回"_s
                                << u"运单号不符合规则，请核对后重新填写。"_s;
    QTest::newRow("已经被使用") << u"运单号 YT1 已经被使用"_s << u"运单号 YT1 已经被使用"_s;
    QTest::newRow("不存在") << u"发货\r\n运单号 YT1 不存在\r\n"_s << u"运单号 YT1 不存在"_s;
    // Markup is reduced to its text first: the tags disappear and &amp; becomes &, so the sentence
    // reads as it would on screen.
    QTest::newRow("in the page's markup")
        << u"<BODY><DIV class=consign><P class=msg-error>运单号 A&amp;B 不存在。</P></DIV></BODY>"_s
        << u"运单号 A&B 不存在。"_s;
    QTest::newRow("the first refusing line")
        << u"运单 a 不存在\n运单 b 已经被使用"_s << u"运单 a 不存在"_s;
    // The result is cut to 200 characters, 2 for 运单 plus 198 x. The refusing words lie beyond the
    // cut, so the whole line has to be judged before it is shortened.
    QTest::newRow("a long line is cut")
        << u"运单"_s + QString(300, u'x') + u"不存在"_s << u"运单"_s + QString(198, u'x');
    // Both lines contain refusing words, but neither mentions 运单, and a refusal needs both. The
    // empty result means no refusal was found.
    QTest::newRow("a line not about the waybill") << u"页面不存在\n订单已经被使用"_s << QString();
    QTest::newRow("a success page") << u"恭喜您，操作成功"_s << QString();
    QTest::newRow("another failure") << u"请选择物流公司。"_s << QString();
}

void TestConsignPage::waybillRefusal()
{
    QFETCH(QString, page);
    QFETCH(QString, sentence);
    QCOMPARE(WaybillRefusal(page), sentence);
}

void TestConsignPage::readConsignPage_data()
{
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<bool>("form"); // the order form with the own-logistics link
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("stateText");

    const auto body = [](const QString &inner) -> QString {
        return u"<BODY>"_s + inner + u"</BODY>"_s;
    };
    const QString loginForm =
        u"<DIV style=display:none id=J_Message class=\"login-msg msg\"><P class=error></P></DIV>"
        "<FORM id=J_StaticForm><INPUT type=text id=TPL_username_1 name=TPL_username value=\"\">"
        "</FORM>"_s;
    const int form = int(ConsignPageKind::ShipForm);
    const int login = int(ConsignPageKind::LoginPage);
    const int notAwaiting = int(ConsignPageKind::NotAwaiting);
    const int unrecognised = int(ConsignPageKind::Unrecognised);

    QTest::newRow("the order's number and its form")
        << body(u"<H3>订单号: 5</H3><A href=#>自己联系物流</A>"_s) << true << form << QString();
    QTest::newRow("the form of another order")
        << body(u"<H3>订单号: 6</H3><A href=#>自己联系物流</A>"_s) << true << unrecognised
        << QString();
    QTest::newRow("the form without any order number")
        << body(u"<A href=#>自己联系物流</A>"_s) << true << unrecognised << QString();
    QTest::newRow("the number only inside a longer one")
        << body(u"<H3>订单号: 15</H3><A href=#>自己联系物流</A>"_s) << true << unrecognised
        << QString();
    QTest::newRow("the number only in the markup")
        << body(u"<INPUT type=hidden name=trade_id value=5><A href=#>自己联系物流</A>"_s) << true
        << unrecognised << QString();
    QTest::newRow("the login form in the page's place")
        << body(loginForm) << false << login << QString();
    QTest::newRow("the session message alone")
        << body(u"<DIV style=display:block id=J_Message class=\"login-msg msg\"><P class=error>"
                "您的登录已过期，请重新登录。</P></DIV>"_s)
        << false << login << QString();
    QTest::newRow("shipped, in a sentence")
        << body(u"<P class=msg-error>订单 5 当前状态: 卖家已发货，不能发货。</P>"_s) << false
        << notAwaiting << u"卖家已发货"_s;
    QTest::newRow("completed, in a table")
        << body(u"<TABLE><TBODY><TR><TH>订单编号：</TH><TD>5</TD></TR><TR><TH>交易状态：</TH>"
                "<TD><SPAN class=status>交易成功</SPAN></TD></TR></TBODY></TABLE>"_s)
        << false << notAwaiting << u"交易成功"_s;
    QTest::newRow("closed") << body(u"<P>订单5已关闭: 交易关闭</P>"_s) << false << notAwaiting
                            << u"交易关闭"_s;
    QTest::newRow("waiting for the buyer's confirmation")
        << body(u"<P>订单 5</P><P>等待买家确认收货</P>"_s) << false << notAwaiting
        << u"等待买家确认收货"_s;
    QTest::newRow("not paid yet") << body(u"<P>订单 5 等待买家付款</P>"_s) << false << notAwaiting
                                  << u"等待买家付款"_s;
    QTest::newRow("paid and waiting, but without its form")
        << body(u"<P>订单 5: 买家已付款，等待卖家发货</P>"_s) << false << unrecognised << QString();
    QTest::newRow("cannot ship, without its state")
        << body(u"<P class=msg-error>订单 5 当前状态不能发货。</P>"_s) << false << unrecognised
        << QString();
    QTest::newRow("another order shipped")
        << body(u"<P>订单 6 当前状态: 卖家已发货</P>"_s) << false << unrecognised << QString();
    QTest::newRow("the state only in a script")
        << body(u"<P>订单 5</P><SCRIPT>var state = '卖家已发货';</SCRIPT>"_s) << false
        << unrecognised << QString();
    QTest::newRow("an error page")
        << body(u"<H1>系统繁忙，请稍后再试</H1>"_s) << false << unrecognised << QString();
    QTest::newRow("an empty page") << QString() << false << unrecognised << QString();
}

void TestConsignPage::readConsignPage()
{
    QFETCH(QString, pageText);
    QFETCH(bool, form);
    QFETCH(int, kind);
    QFETCH(QString, stateText);

    const ConsignPageMarkers markers{pageText, form, false, form};
    const ConsignPageReading reading = ReadConsignPage(markers, u"5"_s);
    QCOMPARE(int(reading.kind), kind);
    QCOMPARE(reading.stateText, stateText);
}

void TestConsignPage::traceLines()
{
    // The bracketed codes are part of the trace text. Reordering SendError so that its numbers
    // shift would fail here.
    QCOMPARE(SendErrorLine(SendError::NoConsignDocument), u"ERR:SEND:[1]"_s);
    QCOMPARE(SendErrorLine(SendError::NoWaybillInput), u"ERR:SEND:[2]"_s);
    QCOMPARE(SendErrorLine(SendError::NoConfirmButton), u"ERR:SEND:[3]"_s);
    QCOMPARE(SendErrorLine(SendError::NoResultDocument), u"ERR:SEND:[4]"_s);

    const QUrl address(u"http://127.0.0.1:9/user/consign.htm?trade_id=5"_s);
    QCOMPARE(RequestTraceLine(address),
             u"Request URL:http://127.0.0.1:9/user/consign.htm?trade_id=5"_s);
    QCOMPARE(FinishedRequestTraceLine(address),
             u"Finisehd Request URL:http://127.0.0.1:9/user/consign.htm?trade_id=5"_s);
    QCOMPARE(ResultPageTraceLine(u"<BODY>x</BODY>"_s), u"检查提交后是否正确发货:<BODY>x</BODY>"_s);
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestConsignPage)
#include "tst_consignpage.moc"
