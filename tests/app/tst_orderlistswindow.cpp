#include "app/datamodule.h"
#include "app/mainwindow.h"
#include "app/operatorscript.h"
#include "app/startup.h"
#include "store/accountregistry.h"
#include "store/journaltable.h"
#include "store/parameters.h"
#include "store/storequery.h"
#include "support/mainwindowstart.h"
#include "support/programfolder.h"
#include "support/promptrecorder.h"
#include "support/teststore.h"
#include "views/orderlists.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;

// The order lists through the real main window, offscreen, on a fresh database: the filter bars,
// the association box, the header clicks and the popup commands.
class TestOrderListsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void viewsShowTheListModels();
    void refreshReadsTheFilterBar();
    void associationBoxRefreshesThenStores();
    void headerClicksSortWithOneDirection();
    void tickAndSelectCommands_data();
    void tickAndSelectCommands();
    void deleteSelectedAsksAndRefreshes();
    void deleteAllClearsTheList();
    void virtualGoodsAndOpenLink();
    void operatorScriptRefreshesSortsTicksSelectsAndDumps();
    void operatorScriptDumpsTheRefundWindow();
    void profitWindowDumpsAndTheDayAtAGlanceFollows();

private:
    void insert(Side side, QVariantMap values);
    void click(const QString &name);
    void trigger(const QString &name);
    void selectRows(Side side, const QList<int> &rows);
    // Runs an operator script against the window to its end, which must be a success.
    void runScript(const QString &text);
    [[nodiscard]] QStringList column(Side side, int column) const;
    [[nodiscard]] QString parameter(int key) const;
    template<typename T>
    [[nodiscard]] T *child(const QString &name) const
    {
        T *found = m_window->findChild<T *>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }
    [[nodiscard]] Store &store() const { return m_startup->dataModule()->store(); }

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<Startup> m_startup;
    MainWindow *m_window = nullptr;
    QList<QUrl> m_openedLinks;
};

namespace {
constexpr Side bought = Side::Bought;
constexpr Side sold = Side::Sold;
} // namespace

void TestOrderListsWindow::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
    m_prompts = std::make_unique<PromptRecorder>();
    m_startup = std::make_unique<Startup>(AppContext::forProgramFolder(m_folder->path()));
    QVERIFY(m_startup->openDataModule());

    const KeyMaterial &keys = m_startup->dataModule()->keys();
    for (const auto &[kind, name] :
         {std::pair{Account::Buy, u"buyer01"_s}, std::pair{Account::Sell, u"shop01:packer"_s}})
        StoreAccount(store(), keys, kind, name, u"pw"_s);

    m_startup->createMainWindow();
    m_window = m_startup->mainWindow();
    QVERIFY(WaitForStartupLoad(*m_window));
    QCOMPARE(m_window->loginContext().currentSellAccountShort, u"shop01"_s);
    m_window->orderLists().setLinkOpener([this](const QUrl &url) { m_openedLinks.append(url); });
}

void TestOrderListsWindow::cleanup()
{
    m_startup.reset();
    const QStringList unexpected = m_prompts->unexpected;
    m_prompts.reset();
    m_folder.reset();
    m_openedLinks.clear();
    QCOMPARE(unexpected, QStringList());
}

void TestOrderListsWindow::insert(Side side, QVariantMap values)
{
    const QString owner = side == bought ? u"nick"_s : u"seller_nick"_s;
    if (!values.contains(owner))
        values.insert(owner, side == bought ? u"buyer01"_s : u"shop01"_s);
    InsertOrder(store(), side, values, QDate::currentDate());
}

void TestOrderListsWindow::click(const QString &name)
{
    child<QToolButton>(name)->click();
}

void TestOrderListsWindow::trigger(const QString &name)
{
    child<QAction>(name)->trigger();
}

void TestOrderListsWindow::selectRows(Side side, const QList<int> &rows)
{
    QTreeView *view = m_window->orderList(side);
    view->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QStringList TestOrderListsWindow::column(Side side, int column) const
{
    const QAbstractItemModel *model = m_window->orderList(side)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

QString TestOrderListsWindow::parameter(int key) const
{
    StoreQuery query(store());
    return GetParameter(query, key);
}

void TestOrderListsWindow::runScript(const QString &text)
{
    QString problem;
    const std::unique_ptr<OperatorScript> script = OperatorScript::fromText(text, &problem);
    QVERIFY2(script, qPrintable(problem));
    QByteArray output;
    QByteArray errors;
    QBuffer outputDevice(&output);
    QBuffer errorDevice(&errors);
    outputDevice.open(QIODevice::WriteOnly);
    errorDevice.open(QIODevice::WriteOnly);
    script->setOutput(&outputDevice, &errorDevice);
    script->installPrompts();
    QSignalSpy finished(script.get(), &OperatorScript::finished);
    script->start(m_window);
    QVERIFY(finished.wait(60000));
    QCOMPARE(errors, QByteArray());
    QCOMPARE(script->exitCode(), 0);
}

void TestOrderListsWindow::viewsShowTheListModels()
{
    QTreeView *boughtView = child<QTreeView>(u"_RzListViewSource"_s);
    QTreeView *soldView = child<QTreeView>(u"_RzListViewObject"_s);
    QCOMPARE(boughtView->model(), m_window->orderLists().model(bought));
    QCOMPARE(soldView->selectionModel(), m_window->orderLists().selection(sold));
    QVERIFY(!boughtView->isColumnHidden(7));
    QVERIFY(soldView->isColumnHidden(7));
    QCOMPARE(soldView->header()->sectionSize(11), 200);
    QCOMPARE(soldView->model()->headerData(3, Qt::Horizontal).toString(), u"订单号(卖)"_s);
    QCOMPARE(child<QLabel>(u"_PanelObject_Total"_s)->text(), u"当前显示: 共 0 项"_s);
}

void TestOrderListsWindow::refreshReadsTheFilterBar()
{
    insert(sold, {{u"bizOrderId"_s, u"S1"_s}});
    insert(sold, {{u"bizOrderId"_s, u"S2"_s}, {u"trade_status"_s, 1}});
    insert(sold, {{u"bizOrderId"_s, u"S3"_s}, {u"addr"_s, u"O'Hara Road"_s}});
    insert(sold, {{u"bizOrderId"_s, u"S4"_s},
                  {u"seller_nick"_s, u"shop01:packer"_s}}); // not the short name
    insert(sold,
           {{u"bizOrderId"_s, u"S5"_s},
            {u"dealtime"_s, QDate::currentDate().addDays(-8).toString(u"yyyy-MM-dd 12:00:00")}});

    child<QLineEdit>(u"_ObjectKeyword"_s)->setText(u" O'Hara "_s);
    click(u"_ObjectSearch"_s);
    QCOMPARE(column(sold, 3), QStringList{u"S3"_s});
    QCOMPARE(child<QLabel>(u"_PanelObject_Total"_s)->text(), u"当前显示: 共 1 项"_s);

    child<QLineEdit>(u"_ObjectKeyword"_s)->clear();
    QTest::keyClick(child<QLineEdit>(u"_ObjectKeyword"_s), Qt::Key_Return);
    QStringList ids = column(sold, 3);
    ids.sort();
    QCOMPARE(ids, QStringList({u"S1"_s, u"S3"_s})); // only "买家已付款" is ticked at start

    child<QCheckBox>(u"_obj_op1"_s)->setChecked(true);
    child<QDateEdit>(u"_obj_dealtime_s"_s)->setDate(QDate::currentDate().addDays(-8));
    click(u"_RefeshObject"_s);
    ids = column(sold, 3);
    ids.sort();
    QCOMPARE(ids, QStringList({u"S1"_s, u"S2"_s, u"S3"_s, u"S5"_s}));
    QCOMPARE(child<QLabel>(u"_PanelObject_Total"_s)->text(), u"当前显示: 共 4 项"_s);

    // The bought pane starts with "卖家已发货" only.
    insert(bought, {{u"bizOrderId"_s, u"B1"_s}, {u"trade_status"_s, 1}});
    insert(bought, {{u"bizOrderId"_s, u"B2"_s}});
    click(u"_RefreshSource"_s);
    QCOMPARE(column(bought, 3), QStringList{u"B1"_s});
    QCOMPARE(child<QLabel>(u"_PanelSource_Total"_s)->text(), u"当前显示: 共 1 项"_s);
}

void TestOrderListsWindow::associationBoxRefreshesThenStores()
{
    insert(sold, {{u"bizOrderId"_s, u"S1"_s}, {u"addr"_s, u"A1"_s}});
    insert(bought, {{u"addr"_s, u"A1"_s}, {u"logistics_id"_s, u"W1"_s}, {u"nick"_s, u"buyer99"_s}});
    auto *uniqid = child<QComboBox>(u"_Uniqid"_s);

    uniqid->setCurrentIndex(ByAddress);
    emit uniqid->activated(ByAddress);
    QCOMPARE(column(sold, 10), QStringList{u"W1"_s});
    QCOMPARE(m_window->orderLists().GetItemCount(sold), 1);
    QCOMPARE(parameter(AssociationModeParameter), u"1"_s);

    // Refused while the panel shows: the mode is stored, the old rows stay.
    m_window->progressPanel().show();
    uniqid->setCurrentIndex(NoAssociation);
    emit uniqid->activated(NoAssociation);
    QCOMPARE(parameter(AssociationModeParameter), u"0"_s);
    QCOMPARE(column(sold, 10), QStringList{u"W1"_s});

    m_window->progressPanel().hide();
    click(u"_RefeshObject"_s);
    QCOMPARE(column(sold, 10), QStringList{QString()});
}

void TestOrderListsWindow::headerClicksSortWithOneDirection()
{
    for (const QString &amount : {u"100.00"_s, u"25.00"_s, u"105.50"_s}) {
        insert(sold, {{u"real_price"_s, amount}});
        insert(bought, {{u"real_price"_s, amount}, {u"trade_status"_s, 1}});
    }
    click(u"_RefeshObject"_s);
    click(u"_RefreshSource"_s);
    emit m_window->orderList(sold)->header()->sectionClicked(5);
    QCOMPARE(column(sold, 5), QStringList({u"105.50"_s, u"100.00"_s, u"25.00"_s}));
    emit m_window->orderList(bought)->header()->sectionClicked(5);
    QCOMPARE(column(bought, 5), QStringList({u"25.00"_s, u"100.00"_s, u"105.50"_s}));
}

void TestOrderListsWindow::tickAndSelectCommands_data()
{
    QTest::addColumn<Side>("side");
    QTest::addColumn<QStringList>("actions"); // select all, tick all, untick all, tick selected,
                                              // untick selected
    QTest::newRow("bought popup") << bought
                                  << QStringList{u"N2"_s, u"N37"_s, u"N38"_s, u"N40"_s, u"N41"_s};
    QTest::newRow("sold popup") << sold
                                << QStringList{u"MenuItem22"_s, u"MenuItem24"_s, u"MenuItem25"_s,
                                               u"MenuItem27"_s, u"MenuItem28"_s};
}

void TestOrderListsWindow::tickAndSelectCommands()
{
    QFETCH(Side, side);
    QFETCH(QStringList, actions);
    for (int i = 0; i < 4; ++i)
        insert(side, {{u"trade_status"_s, side == bought ? 1 : 2}});
    click(side == bought ? u"_RefreshSource"_s : u"_RefeshObject"_s);
    OrderLists &lists = m_window->orderLists();
    QTreeView *view = m_window->orderList(side);

    trigger(actions[0]);
    QCOMPARE(view->selectionModel()->selectedRows().size(), 4);
    trigger(actions[1]);
    QCOMPARE(lists.GetItemCount(side), 4);
    selectRows(side, {1, 2});
    trigger(actions[4]);
    QCOMPARE(lists.GetItemCount(side), 2);
    QCOMPARE(lists.GetItemIndex(side), 0);
    trigger(actions[2]);
    QCOMPARE(lists.GetItemCount(side), 0);
    trigger(actions[3]);
    QCOMPARE(lists.GetItemCount(side), 2);
    QCOMPARE(lists.GetItemIndex(side), 1);
}

void TestOrderListsWindow::deleteSelectedAsksAndRefreshes()
{
    insert(sold, {{u"bizOrderId"_s, u"S1"_s}});
    insert(sold, {{u"bizOrderId"_s, u"S2"_s}});
    click(u"_RefeshObject"_s);

    m_prompts->answers.enqueue(MessageBox::Ok);
    trigger(u"MenuItem30"_s);
    QCOMPARE(m_prompts->lastText(), u"请选择要删除的项"_s);

    selectRows(sold, {0, 1});
    m_prompts->answers.enqueue(MessageBox::Yes);
    trigger(u"MenuItem30"_s);
    QCOMPARE(m_prompts->lastText(), u"是否要删除选中的 2 个项?"_s);
    QCOMPARE(column(sold, 3), QStringList());
    QCOMPARE(child<QLabel>(u"_PanelObject_Total"_s)->text(), u"当前显示: 共 0 项"_s);
}

void TestOrderListsWindow::deleteAllClearsTheList()
{
    insert(bought, {{u"bizOrderId"_s, u"B1"_s}, {u"trade_status"_s, 1}});
    insert(bought, {{u"bizOrderId"_s, u"B2"_s}, {u"trade_status"_s, 5}}); // not shown
    insert(bought, {{u"bizOrderId"_s, u"B3"_s}, {u"nick"_s, u"buyer02"_s}});
    click(u"_RefreshSource"_s);
    QCOMPARE(column(bought, 3), QStringList{u"B1"_s});

    m_prompts->answers.enqueue(MessageBox::Yes);
    m_prompts->answers.enqueue(MessageBox::Ok);
    trigger(u"N13"_s);
    QCOMPARE(m_prompts->shown.at(0).text, u"是否要删除[已买到宝贝]列表中的所有项?"_s);
    QCOMPARE(m_prompts->lastText(), u"完成删除所有项,请确认."_s);
    QCOMPARE(column(bought, 3), QStringList());
    QCOMPARE(child<QLabel>(u"_PanelSource_Total"_s)->text(), u"当前显示: 共 0 项"_s);
    StoreQuery query(store());
    query.AddSqlLine(u"select bizOrderId from TB_Order_Source"_s);
    query.OpenQuery();
    QCOMPARE(query.RowCount(), 1);
    QCOMPARE(query.FieldText(u"bizOrderId"_s), u"B3"_s);
}

void TestOrderListsWindow::virtualGoodsAndOpenLink()
{
    insert(sold, {{u"bizOrderId"_s, u"S1"_s}, {u"bizOrderId_fk"_s, u"B1"_s}});
    click(u"_RefeshObject"_s);
    QCOMPARE(m_window->orderLists().GetItemCount(sold), 0);
    selectRows(sold, {0});

    trigger(u"N53"_s);
    QCOMPARE(column(sold, 8), QStringList{u"虚拟物品"_s});
    QCOMPARE(m_window->orderLists().GetItemIndex(sold), 0);

    trigger(u"MenuItem59"_s);
    trigger(u"MenuItem60"_s);
    const QString detail = m_startup->dataModule()->settings().marketplaceTradeHost +
                           u"/trade/detail/trade_item_detail.htm?bizOrderId="_s;
    QCOMPARE(m_openedLinks, QList<QUrl>({QUrl(detail + u"B1"_s), QUrl(detail + u"S1"_s)}));
}

void TestOrderListsWindow::operatorScriptRefreshesSortsTicksSelectsAndDumps()
{
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    insert(sold,
           {{u"bizOrderId"_s, u"S1"_s}, {u"real_price"_s, u"25"_s}, {u"logistics_id"_s, u"W1"_s}});
    insert(sold, {{u"bizOrderId"_s, u"S2"_s}, {u"real_price"_s, u"100"_s}});
    insert(sold, {{u"bizOrderId"_s, u"S3"_s},
                  {u"real_price"_s, u"105.5"_s},
                  {u"logistics_type"_s, u"虚拟物品"_s}});
    insert(bought, {{u"bizOrderId"_s, u"B1"_s},
                    {u"trade_status"_s, 5},
                    {u"dealtime"_s, QString(today + u" 09:00:00")}});
    insert(bought, {{u"bizOrderId"_s, u"B2"_s},
                    {u"trade_status"_s, 1},
                    {u"dealtime"_s, QString(today + u" 08:00:00")}});
    insert(bought, {{u"bizOrderId"_s, u"B3"_s}, {u"trade_status"_s, 2}});

    const QString soldDump = m_folder->filePath(u"sold.txt"_s);
    const QString boughtDump = m_folder->filePath(u"bought.txt"_s);
    runScript(u"click _RefeshObject\n"
              "wait-idle\n"
              "sort _RzListViewObject 5\n"
              "select _RzListViewObject 0\n"
              "click MenuItem28\n"
              "tick _RzListViewObject 1 on\n"
              "dump _RzListViewObject "_s +
              soldDump +
              u"\ncheck _op5 on\nclick _RefreshSource\n"
              u"wait-idle\ndump _RzListViewSource "_s +
              boughtDump);
    if (QTest::currentTestFailed())
        return;

    // Each dumped row: tick, text colour, then the cells; the order number is cell 3.
    const auto rows = [](const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no dump %s", qPrintable(path));
        QStringList summary;
        for (const QString &line :
             QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            summary.append(
                QStringList{fields.at(0), fields.at(1), fields.at(5), fields.at(7)}.join(u' '));
        }
        return summary;
    };
    QCOMPARE(rows(soldDump),
             QStringList({u"off red S3 105.50"_s, u"on black S2 100.00"_s, u"on red S1 25.00"_s}));
    QCOMPARE(rows(boughtDump), QStringList({u"off black B1 25.00"_s, u"off navy B2 25.00"_s}));
}

// "退款处理" through the menu: its list by the current association, dumped by the script.
void TestOrderListsWindow::operatorScriptDumpsTheRefundWindow()
{
    insert(sold, {{u"bizOrderId"_s, u"S1"_s}, {u"refund_state"_s, u"退款中"_s}});
    insert(sold, {{u"bizOrderId"_s, u"S2"_s}, {u"refund_state"_s, u"退款关闭"_s}});
    insert(sold, {{u"bizOrderId"_s, u"S3"_s}});
    insert(bought, {{u"bizOrderId"_s, u"B1"_s},
                    {u"bizOrderId_fk"_s, u"S1"_s},
                    {u"trade_status"_s, 1},
                    {u"logistics_id"_s, u"SF1"_s}});
    const QString dump = m_folder->filePath(u"refunds.txt"_s);
    runScript(u"set _Uniqid 买卖订单号\nclick _RefundDesk\ndump _RefundList "_s + dump +
              u"\nclick _CloseRefunds"_s);
    if (QTest::currentTestFailed())
        return;

    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList rows;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        // Order, refund, purchase, waybill, advice.
        rows << QStringList{fields.at(2), fields.at(6), fields.at(7), fields.at(10), fields.at(11)}
                    .join(u' ');
    }
    rows.sort();
    QCOMPARE(rows,
             (QStringList{u"S1 退款中 B1 SF1 联系供货商拦截包裹"_s, u"S2 退款关闭   无需处理"_s}));
}

// "经营概况" through the menu, dumped by the script; the status bar's day at a glance is read again
// when it closes.
void TestOrderListsWindow::profitWindowDumpsAndTheDayAtAGlanceFollows()
{
    insert(sold, {{u"bizOrderId"_s, u"S1"_s}, {u"trade_status"_s, 1}, {u"real_price"_s, 100}});
    insert(sold, {{u"bizOrderId"_s, u"S2"_s}});
    JournalEntry shipment;
    shipment.orderNumber = u"S1"_s;
    shipment.sellerNick = u"shop01"_s;
    shipment.purchaseOrder = u"B1"_s;
    shipment.purchaseAmount = Money::fromText(u"60.5"_s);
    JournalTable(store()).insert(shipment, u"confirmed"_s, {});
    const QString dump = m_folder->filePath(u"profit.txt"_s);
    runScript(u"click _Profit\ndump _ProfitList "_s + dump + u"\nclick _ProfitClose"_s);
    if (QTest::currentTestFailed())
        return;

    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 8); // seven days and the total
    // The total: sold, shipped, waiting, held, refunds, unknown, revenue, cost, profit, margin.
    QCOMPARE(lines.last().split(u'\t').mid(2).join(u' '),
             u"合计 2 1 1 0 0 0 100.00 60.50 39.50 39.50"_s);
    QCOMPARE(child<QLabel>(u"_DayGlance"_s)->text(),
             u"今日订单: 已发货 1 单, 待发货 1 单, 利润 39.50 元"_s);
}

QTEST_MAIN(TestOrderListsWindow)
#include "tst_orderlistswindow.moc"
