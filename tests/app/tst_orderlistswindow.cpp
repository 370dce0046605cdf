#include "app/checkpane.h"
#include "app/columnfitter.h"
#include "app/datamodule.h"
#include "app/mainwindow.h"
#include "app/operatorscript.h"
#include "app/startup.h"
#include "app/windowmemory.h"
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
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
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
    void columnsFitWhatTheyHold();
    void sellersColumnWidthIsRememberedPerList();
    void windowSizeStepResizesTheWindow();
    void checkPaneSetsTheOrderBesideItsPurchase();
    void checkPaneWritesPageTextsAsPlainText();
    void checkPaneToggleIsRemembered();

private:
    void insert(Side side, QVariantMap values);
    // The lines of the script's "columns" file of `list`: caption -> width and cut cells.
    [[nodiscard]] QHash<QString, QPair<int, int>> columns(const QString &list);
    // A sold order and its purchase to the same receiver, matched by receiver and mobile.
    void insertPair(const QString &soldAddress, const QString &boughtAddress);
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
    // Sized to what the columns hold, their captions whole.
    QVERIFY(soldView->header()->sectionSize(11) >= soldView->header()->sectionSizeHint(11));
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
    // The sold list's days, so that the counts are those of the list, and the total.
    const QDate from = child<QDateEdit>(u"_obj_dealtime_s"_s)->date();
    const QDate to = child<QDateEdit>(u"_obj_dealtime_e"_s)->date();
    QCOMPARE(lines.size(), from.daysTo(to) + 2);
    // The total: sold, shipped, waiting, held, refunds, unknown, revenue, cost, profit, margin.
    QCOMPARE(lines.last().split(u'\t').mid(2).join(u' '),
             u"合计 2 1 1 0 0 0 100.00 60.50 39.50 39.50"_s);
    QCOMPARE(child<QLabel>(u"_DayGlance"_s)->text(),
             u"今日订单: 已发货 1 单, 待发货 1 单, 利润 39.50 元"_s);
}

QHash<QString, QPair<int, int>> TestOrderListsWindow::columns(const QString &list)
{
    const QString file = m_folder->filePath(u"columns.txt"_s);
    runScript(u"columns "_s + list + u' ' + file);
    QHash<QString, QPair<int, int>> found;
    QFile text(file);
    if (!text.open(QIODevice::ReadOnly))
        return found;
    for (const QString &line : QString::fromUtf8(text.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() == 3)
            found.insert(fields.at(0), {fields.at(1).toInt(), fields.at(2).toInt()});
    }
    return found;
}

void TestOrderListsWindow::insertPair(const QString &soldAddress, const QString &boughtAddress)
{
    insert(sold, {{u"bizOrderId"_s, u"3700004513"_s},
                  {u"addr"_s, soldAddress},
                  {u"receiver_name"_s, u"林峰"_s},
                  {u"receiver_mobile"_s, u"13810011117"_s},
                  {u"receiver_phone"_s, u"0571-86000038"_s}});
    insert(bought, {{u"bizOrderId"_s, u"5800003331"_s},
                    {u"trade_status"_s, 1},
                    {u"addr"_s, boughtAddress},
                    {u"receiver_name"_s, u"林峰"_s},
                    {u"receiver_mobile"_s, u"13810011117"_s},
                    {u"receiver_phone"_s, u"0571-86000038"_s},
                    {u"logistics_type"_s, u"快递"_s},
                    {u"logistics_company"_s, u"中通快递"_s},
                    {u"logistics_id"_s, u"75014300007771"_s}});
}

// Each refresh sizes the columns to their texts: a waybill of 20 characters and a company's name
// are never cut, an address only beyond its wider maximum.
void TestOrderListsWindow::columnsFitWhatTheyHold()
{
    const QString longAddress =
        u"浙江省 杭州市 西湖区 文化路 "_s + QString(u"阳光花园"_s).repeated(20);
    insert(sold, {{u"bizOrderId"_s, u"3700000001"_s},
                  {u"logistics_company"_s, u"百世汇通快递"_s},
                  {u"logistics_id"_s, u"55014300015542123456"_s},
                  {u"addr"_s, u"上海市 徐汇区 文化路 19号"_s}});
    insert(sold, {{u"bizOrderId"_s, u"3700000002"_s},
                  {u"logistics_company"_s, u"圆通速递"_s},
                  {u"logistics_id"_s, u"YT1004300000000"_s},
                  {u"addr"_s, longAddress}});
    runScript(u"click _RefeshObject\nwait-idle"_s);
    const QHash<QString, QPair<int, int>> shown = columns(u"_RzListViewObject"_s);
    QCOMPARE(shown.value(u"物流公司"_s).second, 0);
    QCOMPARE(shown.value(u"运单号码"_s).second, 0);
    QCOMPARE(shown.value(u"订单号(卖)"_s).second, 0);
    QCOMPARE(shown.value(u"收货地址"_s).first, ColumnFitter::wideMaximumWidth);
    QCOMPARE(shown.value(u"收货地址"_s).second, 1); // only the long one
    QVERIFY(shown.value(u"成交日期"_s).first <= ColumnFitter::maximumWidth);
    QVERIFY(!shown.contains(u"发货时间"_s)); // hidden on the sold list
}

void TestOrderListsWindow::sellersColumnWidthIsRememberedPerList()
{
    insert(sold, {{u"bizOrderId"_s, u"3700000001"_s}, {u"logistics_id"_s, u"YT1004300000000"_s}});
    runScript(u"click _RefeshObject\nwait-idle"_s);
    QTreeView *list = m_window->orderList(sold);
    QHeaderView *header = list->header();
    const int waybill = OrderRow::Waybill + 1;
    const int fitted = header->sectionSize(waybill);
    // The seller drags the right edge of the waybill's caption 60 pixels to the right.
    const int edge = header->sectionViewportPosition(waybill) + fitted - 1;
    const int middle = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, middle));
    QTest::mouseMove(header->viewport(), QPoint(edge + 30, middle));
    QTest::mouseMove(header->viewport(), QPoint(edge + 60, middle));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 60, middle));
    QApplication::processEvents();
    QCOMPARE(header->sectionSize(waybill), fitted + 60);

    // The next refresh keeps it, and so does the next start (the memory of the data folder);
    // the bought list keeps its own.
    runScript(u"click _RefeshObject\nwait-idle"_s);
    QCOMPARE(header->sectionSize(waybill), fitted + 60);
    const WindowMemory memory(m_startup->context().dataFolder);
    QCOMPARE(memory.columnWidths(u"_RzListViewObject"_s).value(u"运单号码"_s), fitted + 60);
    QVERIFY(memory.columnWidths(u"_RzListViewSource"_s).isEmpty());
}

void TestOrderListsWindow::windowSizeStepResizesTheWindow()
{
    runScript(u"window-size 1366 768"_s);
    QCOMPARE(m_window->size(), QSize(1366, 768));
    QVERIFY(!m_window->isMaximized());
}

void TestOrderListsWindow::checkPaneSetsTheOrderBesideItsPurchase()
{
    // The supplier wrote the house number another way.
    insertPair(u"浙江省 杭州市 西湖区 文化路 13号"_s,
               u"浙江省 杭州市 西湖区 文化路13号 (门卫代收)"_s);
    runScript(u"set _Uniqid 收货人+手机号+电话\nwait-idle\nselect _RzListViewObject 0"_s);
    auto *pane = child<CheckPane>(u"_CheckPane"_s);
    QVERIFY(pane->isVisible());
    const OrderCheck &check = pane->check();
    QVERIFY(check.matched);
    QStringList lines;
    for (const CheckLine &line : check.lines)
        lines << line.caption + u'|' + line.sold + u'|' + line.purchase + u'|' +
                     (line.differs() ? u"differs"_s : QString());
    QCOMPARE(lines, (QStringList{u"订单号|3700004513|5800003331|"_s, u"账号|shop01|buyer01|"_s,
                                 u"收货人|林峰|林峰|"_s, u"手机|13810011117|13810011117|"_s,
                                 u"收货地址|浙江省 杭州市 西湖区 文化路 13号|"
                                 u"浙江省 杭州市 西湖区 文化路13号 (门卫代收)|differs"_s,
                                 u"物流公司||中通快递|"_s, u"运单号码||75014300007771|"_s}));
    QCOMPARE(check.waybillVerdict, u"中通快递 没有运单号规则, 未核对"_s);
    QCOMPARE(check.holdReason, QString());

    // What differs is marked in the text: the blank the supplier left out, and the addition.
    const CheckLine &address = check.lines.at(4);
    QCOMPARE(address.soldDiffers.count(true), 1);
    QCOMPARE(address.purchaseDiffers.count(true), u" (门卫代收)"_s.size());
    const QString shown = pane->text()->toPlainText();
    QVERIFY(shown.contains(u"5800003331"_s));
    QVERIFY(shown.contains(u"运单核对: 中通快递 没有运单号规则, 未核对"_s));
    QTextCursor cursor(pane->text()->document());
    cursor = pane->text()->document()->find(u"(门卫代收)"_s);
    QVERIFY(!cursor.isNull());
    QVERIFY(cursor.charFormat().background().style() != Qt::NoBrush);
    cursor = pane->text()->document()->find(u"浙江省"_s);
    QVERIFY(cursor.charFormat().background().style() == Qt::NoBrush);
}

// An address is the buyer's own text: what looks like markup in it shows as written.
void TestOrderListsWindow::checkPaneWritesPageTextsAsPlainText()
{
    insertPair(u"<b>杭州</b> &amp; <img src=x>"_s, u"<b>杭州</b> &amp; <img src=x>"_s);
    runScript(u"set _Uniqid 收货人+手机号+电话\nwait-idle\nselect _RzListViewObject 0"_s);
    const QString shown = child<CheckPane>(u"_CheckPane"_s)->text()->toPlainText();
    QVERIFY2(shown.contains(u"<b>杭州</b> &amp; <img src=x>"_s), qPrintable(shown));
}

void TestOrderListsWindow::checkPaneToggleIsRemembered()
{
    auto *button = child<QToolButton>(u"_CheckPaneButton"_s);
    auto *pane = child<CheckPane>(u"_CheckPane"_s);
    QVERIFY(button->isChecked());
    QVERIFY(pane->isVisible());
    runScript(u"check _CheckPaneButton off"_s);
    QVERIFY(!pane->isVisible());
    QVERIFY(!WindowMemory(m_startup->context().dataFolder).flag(u"checkPane"_s, true));

    // The next start opens without it.
    m_startup.reset();
    m_startup = std::make_unique<Startup>(AppContext::forProgramFolder(m_folder->path()));
    QVERIFY(m_startup->openDataModule());
    m_startup->createMainWindow();
    m_window = m_startup->mainWindow();
    QVERIFY(WaitForStartupLoad(*m_window));
    QVERIFY(!child<QToolButton>(u"_CheckPaneButton"_s)->isChecked());
    QVERIFY(!child<CheckPane>(u"_CheckPane"_s)->isVisible());
}

QTEST_MAIN(TestOrderListsWindow)
#include "tst_orderlistswindow.moc"
