#include "app/boxprompts.h"
#include "app/logisticswindow.h"
#include "base/debugtrace.h"
#include "base/filedialog.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "support/teststore.h"
#include "support/tooltipshown.h"
#include "textutil/courierrules.h"
#include "textutil/gbk.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <optional>

using namespace Qt::StringLiterals;

// The courier list window and the import command, offscreen, against a real database file. Every
// dialog and message box is answered by the test.
class TestLogisticsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showingListsEveryCourier();
    void searchMatchesCodeOrName();
    void copyingCodesOfHighlightedRows_data();
    void copyingCodesOfHighlightedRows();
    void exportWritesCodeAndName();
    void rulesCountOfEachCourier();
    void testingAWaybill_data();
    void testingAWaybill();
    void importCancelledOrDeclinedChangesNothing_data();
    void importCancelledOrDeclinedChangesNothing();
    void importReplacesTheTableAndReports();
    void failedImportIsShownAndTraced();
    void tooltipsShowTheTextAsWritten();

private:
    [[nodiscard]] QString writeFile(const QString &name, const QString &text) const;
    [[nodiscard]] QStringList shownCodes() const;
    [[nodiscard]] QString totalText() const;

    std::optional<TestStore> m_store;
    std::optional<LogisticsWindow> m_window;
    QList<MessageRequest> m_messages;
    QList<FileRequest> m_fileRequests;
    QString m_nextFile;
    MessageBox::Button m_answer = MessageBox::Yes;
};

void TestLogisticsWindow::init()
{
    m_store.emplace();
    QVERIFY(m_store->store);
    m_window.emplace(*m_store->store, CourierRules::load(QStringLiteral(DORRIK_SHIPPED_COURIERS)));
    m_messages.clear();
    m_fileRequests.clear();
    m_nextFile.clear();
    m_answer = MessageBox::Yes;
    MessageBox::setAnswerer([this](const MessageRequest &request) {
        m_messages.append(request);
        return request.buttons.testFlag(MessageBox::Yes) ? m_answer : MessageBox::Ok;
    });
    FileDialog::setAnswerer([this](const FileRequest &request) {
        m_fileRequests.append(request);
        return m_nextFile;
    });
}

void TestLogisticsWindow::cleanup()
{
    MessageBox::setAnswerer({});
    FileDialog::setAnswerer({});
    m_window.reset();
    m_store.reset();
}

QString TestLogisticsWindow::writeFile(const QString &name, const QString &text) const
{
    const QString path = m_store->folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(ToGbk(text));
    return path;
}

QStringList TestLogisticsWindow::shownCodes() const
{
    QStringList codes;
    for (int row = 0; row < m_window->model().rowCount(); ++row)
        codes << m_window->model().index(row, 0).data().toString();
    return codes;
}

QString TestLogisticsWindow::totalText() const
{
    return m_window->findChild<QLabel *>(u"_PanelSource_Total"_s)->text();
}

void TestLogisticsWindow::showingListsEveryCourier()
{
    QAbstractItemModelTester tester(m_window->findChild<QTreeView *>(u"RzListView"_s)->model());
    m_window->show();

    QCOMPARE(m_window->windowTitle(), u"快递公司列表"_s);
    QCOMPARE(m_window->model().headerData(0, Qt::Horizontal).toString(), u"编码"_s);
    QCOMPARE(m_window->model().headerData(1, Qt::Horizontal).toString(), u"快递公司名称"_s);
    const int rows = m_window->model().rowCount();
    QVERIFY(rows > 6);
    QCOMPARE(shownCodes().first(), u"EMS"_s);
    QCOMPARE(m_window->model().index(1, 1).data().toString(), u"顺丰速运"_s);
    QCOMPARE(totalText(), u"当前显示: 共 %1 项"_s.arg(rows));
}

void TestLogisticsWindow::searchMatchesCodeOrName()
{
    m_window->show();
    m_window->findChild<QLineEdit *>(u"_SourceKeyword"_s)->setText(u" SF "_s);
    m_window->search();
    QCOMPARE(shownCodes(), QStringList{u"SF"_s});
    QCOMPARE(totalText(), u"当前显示: 共 1 项"_s);

    m_window->findChild<QLineEdit *>(u"_SourceKeyword"_s)->setText(u"快递"_s);
    m_window->search();
    QVERIFY(shownCodes().contains(u"STO"_s));
    QVERIFY(!shownCodes().contains(u"SF"_s));
}

void TestLogisticsWindow::copyingCodesOfHighlightedRows_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("expected");

    QTest::newRow("codes") << -1 << u"EMS\r\nSTO\r\nYTO"_s;
    QTest::newRow("names") << 0 << u"EMS\r\n申通快递\r\n圆通速递"_s;
}

void TestLogisticsWindow::copyingCodesOfHighlightedRows()
{
    QFETCH(int, tag);
    QFETCH(QString, expected);

    m_window->show();
    QGuiApplication::clipboard()->setText(u"before"_s);
    m_window->copyCells(tag);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);

    for (const int row : {0, 2, 3}) {
        m_window->selection()->select(m_window->model().index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    m_window->copyCells(tag);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void TestLogisticsWindow::rulesCountOfEachCourier()
{
    m_window->show();
    const LogisticsListModel &model = m_window->model();
    QCOMPARE(model.headerData(LogisticsListModel::RulesColumn, Qt::Horizontal).toString(),
             u"运单号规则"_s);
    QHash<QString, int> counts;
    for (int row = 0; row < model.rowCount(); ++row)
        counts.insert(model.index(row, 1).data().toString(),
                      model.index(row, LogisticsListModel::RulesColumn).data().toInt());
    QCOMPARE(counts.value(u"中通快递"_s), 1);
    QCOMPARE(counts.value(u"申通快递"_s), 3);
    QCOMPARE(counts.value(u"EMS"_s), 3);
    QCOMPARE(counts.value(u"天天快递"_s, -1), 0); // not checked
    QVERIFY(!model.index(0, LogisticsListModel::RulesColumn).data(Qt::ToolTipRole).isValid());
}

void TestLogisticsWindow::testingAWaybill_data()
{
    QTest::addColumn<QString>("company"); // the highlighted row, none when empty
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");

    QTest::newRow("which courier it looks like")
        << QString() << u" yt 1234-5678-9012-3"_s << u"YT1234567890123: 像是 圆通速递 的单号"_s;
    QTest::newRow("fits the highlighted courier")
        << u"圆通速递"_s << u"YT1234567890123"_s << u"YT1234567890123: 符合 圆通速递 的规则"_s;
    QTest::newRow("does not fit the highlighted courier")
        << u"中通快递"_s << u"ＹＴ1234567890123"_s
        << u"YT1234567890123: 运单号与快递公司不符, 像是 圆通速递 的单号"_s;
    QTest::newRow("fits nobody") << QString() << u"7531234567890"_s
                                 << u"7531234567890: 不符合任何快递公司的规则"_s;
    QTest::newRow("nothing typed") << QString() << u" "_s << u"请输入运单号"_s;
}

void TestLogisticsWindow::testingAWaybill()
{
    QFETCH(QString, company);
    QFETCH(QString, typed);
    QFETCH(QString, result);

    m_window->show();
    for (int row = 0; row < m_window->model().rowCount(); ++row) {
        if (!company.isEmpty() && m_window->model().index(row, 1).data().toString() == company)
            m_window->selection()->select(m_window->model().index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    m_window->findChild<QLineEdit *>(u"_WaybillTest"_s)->setText(typed);
    QTest::mouseClick(m_window->findChild<QToolButton *>(u"_WaybillCheck"_s), Qt::LeftButton);
    QCOMPARE(m_window->findChild<QLabel *>(u"_WaybillResult"_s)->text(), result);
}

void TestLogisticsWindow::exportWritesCodeAndName()
{
    m_window->show();
    m_window->findChild<QLineEdit *>(u"_SourceKeyword"_s)->setText(u"通"_s);
    m_window->search();
    m_nextFile = m_store->folder.filePath(u"快递.csv"_s);

    m_window->exportList();

    QCOMPARE(m_fileRequests.size(), 1);
    QCOMPARE(m_fileRequests.at(0).proposedName,
             u"快递_csv"_s + QDate::currentDate().toString(u"yyyyMMdd"_s));
    QFile file(m_nextFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = FromGbk(file.readAll());
    QVERIFY2(text.startsWith(u"编码,快递公司名称\r\nSTO,申通快递\r\n"_s), qPrintable(text));
    QCOMPARE(m_messages.last().text, u"完成数据导出,请确认."_s);
}

void TestLogisticsWindow::importCancelledOrDeclinedChangesNothing_data()
{
    QTest::addColumn<bool>("fileChosen");
    QTest::addColumn<int>("questions");

    QTest::newRow("dialog cancelled") << false << 0;
    QTest::newRow("question answered No") << true << 1;
}

void TestLogisticsWindow::importCancelledOrDeclinedChangesNothing()
{
    QFETCH(bool, fileChosen);
    QFETCH(int, questions);

    m_nextFile = fileChosen ? writeFile(u"a.csv"_s, u"h\r\n1,X,Y\r\n"_s) : QString();
    m_answer = MessageBox::No;
    ProgressPanel panel;
    DebugTrace trace;
    m_window->show();
    const QStringList before = shownCodes();

    ImportLogisticsBaseData(*m_store->store, panel, trace, BoxPrompts::shared());

    QCOMPARE(m_fileRequests.size(), 1);
    QCOMPARE(m_fileRequests.at(0).title, u"导入数据-csv格式: Company_ID,Company_Name,ButtonID"_s);
    QCOMPARE(m_messages.size(), questions);
    m_window->refreshList();
    QCOMPARE(shownCodes(), before);
}

void TestLogisticsWindow::importReplacesTheTableAndReports()
{
    m_nextFile = writeFile(u"快递.csv"_s, u"Company_ID,Company_Name,ButtonID\r\n1,顺丰速运,SF\r\n"
                                          "\r\n7,百世汇通,OTHER\r\n"_s);
    ProgressPanel panel;
    DebugTrace trace;
    QStringList captions;
    connect(&panel, &ProgressPanel::captionChanged, this,
            [&captions](const QString &caption) { captions << caption; });

    ImportLogisticsBaseData(*m_store->store, panel, trace, BoxPrompts::shared());

    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages.at(0).text, u"请确认是否要从文件导入数据?"_s);
    QCOMPARE(m_messages.at(0).icon, MessageBox::Question);
    QCOMPARE(m_messages.at(1).text, u"导入数据,请确认. 共 2 项"_s);
    QCOMPARE(m_messages.at(1).icon, MessageBox::Information);
    QCOMPARE(captions, (QStringList{u"正在从文件导入数据..."_s, u"正在从文件导入数据...(2/4)"_s,
                                    u"正在从文件导入数据...(4/4)"_s}));
    QVERIFY(!panel.isVisible());
    m_window->show();
    QCOMPARE(shownCodes(), (QStringList{u"SF"_s, u"OTHER"_s}));
}

void TestLogisticsWindow::failedImportIsShownAndTraced()
{
    m_nextFile = writeFile(u"bad.csv"_s, u"h\r\n1,顺丰速运,SF\r\n2,EMS\r\n"_s);
    ProgressPanel panel;
    DebugTrace trace;
    m_window->show();
    const QStringList before = shownCodes();

    ImportLogisticsBaseData(*m_store->store, panel, trace, BoxPrompts::shared());

    QCOMPARE(
        m_messages.last().text,
        u"导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:第 3 行应有 3 项,实有 2 "
        "项: 2,EMS"_s);
    QCOMPARE(m_messages.last().icon, MessageBox::Warning);
    QCOMPARE(trace.lines().last(), u"ERR:2,EMS"_s);
    QVERIFY(!panel.isVisible());
    m_window->refreshList();
    QCOMPARE(shownCodes(), before);
}

// Codes and names come from an imported file: what looks like markup is text.
void TestLogisticsWindow::tooltipsShowTheTextAsWritten()
{
    const CourierRules noRules;
    LogisticsListModel model(noRules, nullptr);
    model.setCompanies({{u"9"_s, u"<b>顺丰</b> & <img src=x>"_s, u"<i>SF</i>"_s}});
    QCOMPARE(ShownToolTip(model.index(0, 0).data(Qt::ToolTipRole)), u"<i>SF</i>"_s);
    QCOMPARE(ShownToolTip(model.index(0, 1).data(Qt::ToolTipRole)), u"<b>顺丰</b> & <img src=x>"_s);
    QCOMPARE(model.index(0, 1).data().toString(), u"<b>顺丰</b> & <img src=x>"_s);
}

QTEST_MAIN(TestLogisticsWindow)
#include "tst_logisticswindow.moc"
