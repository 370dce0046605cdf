#include "app/processpanelwidget.h"
#include "base/progresspanel.h"
#include "shipping/batchshipping.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// The floating progress panel over a window: its text whole, its finished state, and a panel of
// its own over a window opened above the main window.
class TestProcessPanel : public QObject
{
    Q_OBJECT

private slots:
    void batchLineIsShownWhole_data();
    void batchLineIsShownWhole();
    void longTextWrapsWithinTheWindow();
    void finishedPanelShowsNoAnimation();
    void panelOverAWindowIsCentredInFront();
};

namespace {
// Whether every line of the label's text fits its width, and all of them its height.
bool showsWhole(const QLabel &label)
{
    const QFontMetrics metrics = label.fontMetrics();
    for (QString line : label.text().split(u'\n')) {
        line.remove(u'\r');
        if (metrics.horizontalAdvance(line) > label.contentsRect().width())
            return false;
    }
    return label.heightForWidth(label.width()) <= label.height();
}
} // namespace

void TestProcessPanel::batchLineIsShownWhole_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("waybill");
    QTest::newRow("a 20-character waybill")
        << u"快递"_s << u"圆通速递"_s << u"YT1234567890123456789"_s.left(20);
    QTest::newRow("a long company and a 20-character waybill")
        << u"快递"_s << u"百世汇通快递(原汇通快运)"_s << u"55011234567890123456"_s;
    QTest::newRow("virtual goods") << u"虚拟物品"_s << QString() << QString();
}

void TestProcessPanel::batchLineIsShownWhole()
{
    QFETCH(QString, method);
    QFETCH(QString, company);
    QFETCH(QString, waybill);
    QWidget window;
    window.resize(1366, 700);
    ProgressPanel panel;
    ProcessPanelWidget widget(panel, &window);
    window.show();
    panel.setCaption(BatchShippingRun::progressText(u"3700004513"_s, method, company, waybill));
    panel.show();

    QVERIFY(widget.isVisible());
    QVERIFY2(showsWhole(*widget.captionLabel()), qPrintable(widget.captionLabel()->text()));
    QVERIFY(widget.captionLabel()->geometry().right() < widget.width());
    // The button stays below the text, inside the panel.
    QVERIFY(widget.cancelButton()->geometry().top() > widget.captionLabel()->geometry().bottom());
    QVERIFY(widget.rect().contains(widget.cancelButton()->geometry()));
    // Never smaller than the panel was designed.
    QVERIFY(widget.width() >= 370 && widget.height() >= 98);
}

void TestProcessPanel::longTextWrapsWithinTheWindow()
{
    QWidget window;
    window.resize(800, 600);
    ProgressPanel panel;
    ProcessPanelWidget widget(panel, &window);
    panel.setCaption(QString(u"下载未完成: 订单 1801: 页面不完整 "_s).repeated(12));
    panel.show();
    QVERIFY(widget.width() <= window.width());
    QVERIFY(showsWhole(*widget.captionLabel()) ||
            widget.captionLabel()->heightForWidth(widget.captionLabel()->width()) <=
                widget.captionLabel()->height());
    QVERIFY(widget.captionLabel()->height() > 34);
}

void TestProcessPanel::finishedPanelShowsNoAnimation()
{
    QWidget window;
    window.resize(800, 600);
    ProgressPanel panel;
    ProcessPanelWidget widget(panel, &window);
    window.show();
    panel.setCaption(u"正在登录中,请稍等...(淘宝帐号:buyer01)"_s);
    panel.show();
    QVERIFY(widget.showsAnimation());
    QCOMPARE(widget.cancelButton()->text(), u"取消"_s);
    QVERIFY(panel.isBusy());

    panel.finish(u"登录成功.(buyer01)"_s);
    QVERIFY(panel.isFinished());
    QVERIFY(!panel.isBusy());
    QVERIFY(widget.isVisible());
    QVERIFY(!widget.showsAnimation());
    QCOMPARE(widget.cancelButton()->text(), u"关闭"_s);
    QCOMPARE(widget.captionLabel()->text(), u"登录成功.(buyer01)"_s);

    // The next run takes the panel over.
    panel.show();
    QVERIFY(!panel.isFinished());
    QVERIFY(widget.showsAnimation());
    QCOMPARE(widget.cancelButton()->text(), u"取消"_s);

    // A hidden panel does not turn finished: nothing shows that was not shown.
    panel.hide();
    panel.finish(u"登录成功.(buyer01)"_s);
    QVERIFY(!panel.isFinished());
    QVERIFY(!widget.isVisible());
}

void TestProcessPanel::panelOverAWindowIsCentredInFront()
{
    QWidget mainWindow;
    mainWindow.resize(1366, 700);
    ProgressPanel panel;
    ProcessPanelWidget own(panel, &mainWindow);
    QDialog watch(&mainWindow);
    watch.resize(1000, 480);
    auto *overWatch = ProcessPanelWidget::overWindow(panel, &watch);
    mainWindow.show();
    watch.show();

    panel.setCaption(u"正在读取物流...(1/3)"_s);
    panel.show();
    QVERIFY(overWatch->isVisible());
    QCOMPARE(overWatch->parentWidget(), &watch);
    QCOMPARE(overWatch->geometry().center().x(), watch.rect().center().x());
    QVERIFY(qAbs(overWatch->geometry().center().y() - watch.rect().center().y()) <= 1);
    // In front of the window's own widgets.
    QCOMPARE(watch.childAt(overWatch->geometry().center()) == overWatch ||
                 overWatch->isAncestorOf(watch.childAt(overWatch->geometry().center())),
             true);

    watch.resize(700, 400);
    QCOMPARE(overWatch->geometry().center().x(), watch.rect().center().x());
    panel.hide();
    QVERIFY(!overWatch->isVisible());
}

QTEST_MAIN(TestProcessPanel)
#include "tst_processpanel.moc"
