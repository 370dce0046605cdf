#include "app/datamodule.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "base/filedialog.h"
#include "store/accountregistry.h"
#include "store/storequery.h"
#include "support/mainwindowstart.h"
#include "support/programfolder.h"
#include "support/promptrecorder.h"
#include "textutil/gbk.h"
#include "textutil/keymaterial.h"
#include "views/orderlists.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

// The exchange commands of the real main window, offscreen, on a fresh database: which control
// runs what, with which file name, and what the panes show afterwards.
class TestExchangeCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportCommands_data();
    void exportCommands();
    void unwritableExportShowsTheGeneralErrorBox();
    void importCommands_data();
    void importCommands();
    void templateCommands_data();
    void templateCommands();
    void copyTextItemsCopyTheirCell_data();
    void copyTextItemsCopyTheirCell();

private:
    void trigger(const QString &control);
    [[nodiscard]] QByteArray fileBytes(const QString &path) const;
    [[nodiscard]] int storedRows(const QString &table) const;

    std::unique_ptr<TestProgramFolder> m_folder;
    AppContext m_context;
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<PromptRecorder> m_prompts;
    MainWindow *m_window = nullptr;
    QList<FileRequest> m_fileRequests;
    QString m_fileAnswer;
};

void TestExchangeCommands::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
    m_prompts = std::make_unique<PromptRecorder>();
    m_context = AppContext::forProgramFolder(m_folder->path());
    m_startup = std::make_unique<Startup>(m_context);
    QVERIFY(m_startup->openDataModule());

    DataModule &data = *m_startup->dataModule();
    for (const auto &[kind, name] :
         {std::pair{Account::Buy, u"buyer01"_s}, std::pair{Account::Sell, u"shop01:packer"_s}})
        StoreAccount(data.store(), data.keys(), kind, name, u"pw"_s);

    m_startup->createMainWindow();
    m_window = m_startup->mainWindow();
    QVERIFY(WaitForStartupLoad(*m_window));

    m_fileRequests.clear();
    m_fileAnswer = m_folder->filePath(u"exchange.csv"_s);
    FileDialog::setAnswerer([this](const FileRequest &request) {
        m_fileRequests.append(request);
        return m_fileAnswer;
    });
}

void TestExchangeCommands::cleanup()
{
    FileDialog::setAnswerer({});
    m_startup.reset();
    const QStringList unexpected = m_prompts->unexpected;
    m_prompts.reset();
    m_folder.reset();
    QCOMPARE(unexpected, QStringList());
}

void TestExchangeCommands::trigger(const QString &control)
{
    if (auto *action = m_window->findChild<QAction *>(control))
        action->trigger();
    else if (auto *button = m_window->findChild<QToolButton *>(control))
        button->click();
    else
        QFAIL(qPrintable(u"no control "_s + control));
}

QByteArray TestExchangeCommands::fileBytes(const QString &path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

int TestExchangeCommands::storedRows(const QString &table) const
{
    StoreQuery query(m_startup->dataModule()->store());
    query.AddSqlLine(u"select count(*) from "_s + table);
    query.OpenQuery();
    return static_cast<int>(query.FieldAt(0).integer());
}

void TestExchangeCommands::exportCommands_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("runsWhilePanelShows");
    QTest::addColumn<QString>("firstCaption"); // of the pane's own order number

    QTest::newRow("bought toolbar 导出") << u"_export"_s << u"已买_"_s << false << u"订单号(买)"_s;
    QTest::newRow("bought popup 导出(&O)...") << u"O1"_s << u"已买_"_s << false << u"订单号(买)"_s;
    QTest::newRow("sold toolbar 导出")
        << u"RzToolButton5"_s << u"已卖_"_s << true << u"订单号(卖)"_s;
    QTest::newRow("sold popup 导出(&O)...")
        << u"MenuItem57"_s << QString() << true << u"订单号(卖)"_s;
}

void TestExchangeCommands::exportCommands()
{
    QFETCH(QString, control);
    QFETCH(QString, prefix);
    QFETCH(bool, runsWhilePanelShows);
    QFETCH(QString, firstCaption);

    m_prompts->answers.enqueue(MessageBox::Ok);
    trigger(control);
    QCOMPARE(m_fileRequests.size(), 1);
    QCOMPARE(m_fileRequests.at(0).proposedName,
             prefix + u"csv"_s + QDate::currentDate().toString(u"yyyyMMdd"_s));
    QCOMPARE(m_prompts->lastText(), u"完成数据导出,请确认."_s);
    QVERIFY(FromGbk(fileBytes(m_fileAnswer)).startsWith(u"交易状态,成交日期,"_s + firstCaption));

    m_window->progressPanel().show();
    if (runsWhilePanelShows)
        m_prompts->answers.enqueue(MessageBox::Ok);
    trigger(control);
    QCOMPARE(m_fileRequests.size(), runsWhilePanelShows ? 2 : 1);
}

void TestExchangeCommands::unwritableExportShowsTheGeneralErrorBox()
{
    m_fileAnswer = m_folder->filePath(u"missing-folder/x.csv"_s);
    m_prompts->answers.enqueue(MessageBox::Ok);
    trigger(u"_export"_s);
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_prompts->shown.at(0).icon, MessageBox::Critical);
    QVERIFY2(m_prompts->lastText().contains(u"missing-folder"_s),
             qPrintable(m_prompts->lastText()));
}

void TestExchangeCommands::importCommands_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Side>("side");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rowsAfterSecondImport"); // replace keeps 2, append gives 4

    QTest::newRow("bought toolbar 导入(&I)...")
        << u"N3"_s << Side::Bought << u"TB_Order_Source"_s << 2;
    QTest::newRow("bought popup 导入(追加)...")
        << u"N34"_s << Side::Bought << u"TB_Order_Source"_s << 4;
    QTest::newRow("sold toolbar 导入(追加)...")
        << u"MenuItem54"_s << Side::Sold << u"TB_Order_Object"_s << 4;
    QTest::newRow("sold popup 导入(&I)...")
        << u"MenuItem6"_s << Side::Sold << u"TB_Order_Object"_s << 2;
}

void TestExchangeCommands::importCommands()
{
    QFETCH(QString, control);
    QFETCH(Side, side);
    QFETCH(QString, table);
    QFETCH(int, rowsAfterSecondImport);

    QFile file(m_fileAnswer);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(ToGbk(u"header\r\n1,,,,,杭州市,张三,,\r\n2,,,,,上海市,李四,,\r\n"_s)) > 0);
    file.close();

    QSignalSpy refreshes(m_window, &MainWindow::refreshRequested);
    // While another run shows the panel the import does not start, and says why: the run's
    // statements would land in the import's transaction.
    m_window->progressPanel().show();
    m_prompts->answers.append(MessageBox::Ok);
    trigger(control);
    QVERIFY(m_fileRequests.isEmpty());
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_prompts->lastText(), u"另一项操作正在进行，请等它结束后再导入数据."_s);
    m_window->progressPanel().hide();

    m_prompts->answers.append({MessageBox::Yes, MessageBox::Ok});
    trigger(control);
    QCOMPARE(m_prompts->lastText(), u"完成导入数据,请确认. 共 2 项,请确认"_s);
    QCOMPARE(m_fileRequests.at(0).title, u"导入数据"_s);
    QCOMPARE(m_fileRequests.at(0).filter, u"CSV格式(*.csv)|*.csv;*.txt"_s);
    QCOMPARE(refreshes.size(), side == Side::Bought ? 2 : 1);
    QCOMPARE(refreshes.at(0).at(0).value<Side>(), side);
    QCOMPARE(m_window->orderLists().model(side)->rowCount(), 2);

    m_prompts->answers.append({MessageBox::Yes, MessageBox::Ok});
    trigger(control);
    QCOMPARE(storedRows(table), rowsAfterSecondImport);
}

void TestExchangeCommands::templateCommands_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("line");

    const QString bought =
        u"订单号(买),订单号(卖),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话"_s;
    const QString sold =
        u"订单号(卖),订单号(买),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话"_s;
    QTest::newRow("bought toolbar") << u"N45"_s << bought;
    QTest::newRow("bought popup") << u"N43"_s << bought;
    QTest::newRow("sold toolbar") << u"MenuItem55"_s << sold;
    QTest::newRow("sold popup") << u"MenuItem11"_s << sold;
}

void TestExchangeCommands::templateCommands()
{
    QFETCH(QString, control);
    QFETCH(QString, line);

    m_prompts->answers.enqueue(MessageBox::Ok);
    trigger(control);
    QCOMPARE(fileBytes(m_fileAnswer), ToGbk(line + u"\r\n"_s));
    QCOMPARE(m_fileRequests.at(0).proposedName, u"导入模版.csv"_s);
    QCOMPARE(m_prompts->lastText(), u"完成下载导入模版，请确认."_s);
}

void TestExchangeCommands::copyTextItemsCopyTheirCell_data()
{
    QTest::addColumn<Side>("side");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bought 复制 运单号码") << Side::Bought << u"_NCopyText9"_s << u"YD1\r\nYD3"_s;
    QTest::newRow("bought 复制 成交日期") << Side::Bought << u"_NCopyText1"_s << u"d1\r\nd3"_s;
    QTest::newRow("sold 复制 下单旺旺") << Side::Sold << u"MenuItem34_15"_s << u"n1\r\nn3"_s;
}

void TestExchangeCommands::copyTextItemsCopyTheirCell()
{
    QFETCH(Side, side);
    QFETCH(QString, item);
    QFETCH(QString, expected);

    OrderListModel *list = m_window->orderLists().model(side);
    std::vector<OrderRow> rows;
    for (const QString &number : {u"1"_s, u"2"_s, u"3"_s}) {
        OrderRow row;
        row.subItems[OrderRow::DealTime] = u"d"_s + number;
        row.subItems[OrderRow::Waybill] = u"YD"_s + number;
        row.subItems[OrderRow::BuyerNick] = u"n"_s + number;
        rows.push_back(row);
    }
    list->appendRows(std::move(rows));
    QItemSelectionModel *selection = m_window->orderLists().selection(side);
    for (const int row : {0, 2})
        selection->select(list->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);

    trigger(item);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

QTEST_MAIN(TestExchangeCommands)
#include "tst_exchangecommands.moc"
