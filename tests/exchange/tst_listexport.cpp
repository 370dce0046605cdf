#include "base/debugtrace.h"
#include "base/filedialog.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "exchange/csvformat.h"
#include "exchange/listexport.h"
#include "exchange/orderimport.h"
#include "store/buildsettings.h"
#include "store/store.h"
#include "support/privatemodes.h"
#include "support/recordedprompts.h"
#include "support/teststore.h"
#include "textutil/apperror.h"
#include "textutil/gbk.h"
#include "views/orderlistmodel.h"
#include "views/orderlists.h"
#include "views/refreshstatement.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Exports, templates and column copies of the order lists, read back from real files and the
// clipboard.
class TestListExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportReadsBackByteForByte_data();
    void exportReadsBackByteForByte();
    void emptyListExportsTheHeaderOnly();
    void cancelledExportWritesNothing();
    void unwritableFileRaisesWithoutCompletionMessage();
    void exportIsPrivate_data();
    void exportIsPrivate();
    void exportCountsFieldsBeyondGbk();
    void captionFirstExportWritesTheCaption();
    void confidenceColumnIsNotExported();
    void exportedFileIsRefusedByTheImport_data();
    void exportedFileIsRefusedByTheImport();
    void exportImportExportGivesTheSameValues_data();
    void exportImportExportGivesTheSameValues();
    void templateOfEachPane_data();
    void templateOfEachPane();
    void copyJoinsTheHighlightedRowsInListOrder_data();
    void copyJoinsTheHighlightedRowsInListOrder();
    void copyOfEmptyValuesLeavesTheClipboard();

private:
    [[nodiscard]] QByteArray fileBytes(const QString &path) const;

    RecordedPrompts m_prompts;
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<MessageRequest> m_messages;
    QList<FileRequest> m_fileRequests;
};

namespace {
OrderRow orderRow(const QString &orderId, const QString &waybill, const QString &address)
{
    OrderRow row;
    row.caption = u"1"_s;
    row.subItems = {u"买家已付款"_s,  u"2024-01-15 10:30:00"_s,
                    orderId,          QString(),
                    u"25.00"_s,       u"5.00"_s,
                    QString(),        u"快递"_s,
                    u"韵达快递"_s,    waybill,
                    address,          u"张三"_s,
                    u"13800000000"_s, QString(),
                    u"seller"_s,      u"=buyer"_s,
                    u"退款中"_s,      u"77"_s};
    // The purchase a sold list matched; the bought list shows none.
    row.purchaseOrder = u"5"_s + orderId;
    row.purchaseNick = u"buyer01"_s;
    return row;
}

QString boughtHeader()
{
    return u"交易状态,成交日期,订单号(买),订单号(卖),金额-含运费,运费,发货时间,发货方式,物流公司,"
           "运单号码,收货地址,收货人,手机,电话,卖家昵称,下单旺旺,退款"_s;
}

QString soldHeader()
{
    return u"交易状态,成交日期,订单号(卖),订单号(买),金额-含运费,运费,发货时间,发货方式,物流公司,"
           "运单号码,收货地址,收货人,手机,电话,卖家昵称,下单旺旺,退款,采购单号"_s;
}

// The fields of a CSV line as they stand in the file, quotes and apostrophes kept.
QStringList rawFields(const QString &line)
{
    QStringList fields{QString()};
    bool inQuotes = false;
    for (const QChar c : line) {
        if (c == u'"')
            inQuotes = !inQuotes;
        if (c == u',' && !inQuotes)
            fields.append(QString());
        else
            fields.last() += c;
    }
    return fields;
}

QString exportedRecord(Side side, const QString &orderId, const QString &waybill,
                       const QString &address)
{
    const QString record = u"买家已付款,2024-01-15 10:30:00,"_s + orderId +
                           u",,25.00,5.00,,快递,韵达快递,"_s + waybill + u',' + address +
                           u",张三,13800000000,,seller,'=buyer,退款中"_s;
    // The sold list writes the matched purchase after the columns it had before.
    return side == Side::Sold ? record + u",5"_s + orderId + u" (buyer01)"_s : record;
}
} // namespace

void TestListExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_messages.clear();
    m_fileRequests.clear();
    m_prompts.setAnswerer([this](const MessageRequest &request) {
        m_messages.append(request);
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
    FileDialog::setObserver(
        [this](const FileRequest &request, const QString &) { m_fileRequests.append(request); });
}

void TestListExport::cleanup()
{
    m_prompts.setAnswerer({});
    FileDialog::setObserver({});
    m_dir.reset();
}

QByteArray TestListExport::fileBytes(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    return file.readAll();
}

void TestListExport::exportReadsBackByteForByte_data()
{
    QTest::addColumn<Side>("side");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("header");

    QTest::newRow("bought pane") << Side::Bought << u"已买_"_s << boughtHeader();
    QTest::newRow("sold pane toolbar") << Side::Sold << u"已卖_"_s << soldHeader();
    QTest::newRow("sold pane context menu") << Side::Sold << QString() << soldHeader();
}

void TestListExport::exportReadsBackByteForByte()
{
    QFETCH(Side, side);
    QFETCH(QString, prefix);
    QFETCH(QString, header);

    OrderListModel list(side);
    list.appendRows({orderRow(u"2001234567890123456"_s, u"YD1"_s, u"杭州市西湖区"_s),
                     orderRow(u"2009"_s, QString(), u"上海市,浦东新区"_s)});
    FileDialog::setNextFileName(m_dir->filePath(u"orders"_s));
    QVERIFY(ExportCSV(m_prompts, list, prefix).done());

    const QByteArray expected = ToGbk(
        header + u"\r\n"_s +
        exportedRecord(side, u"2001234567890123456"_s, u"YD1"_s, u"杭州市西湖区"_s) + u"\r\n"_s +
        exportedRecord(side, u"2009"_s, QString(), u"\"上海市,浦东新区\""_s) + u"\r\n"_s);
    QCOMPARE(fileBytes(m_dir->filePath(u"orders.csv"_s)), expected);

    QCOMPARE(m_fileRequests.size(), 1);
    QCOMPARE(m_fileRequests.at(0).kind, FileRequest::Save);
    QCOMPARE(m_fileRequests.at(0).title, u"导出数据"_s);
    QCOMPARE(m_fileRequests.at(0).filter, u"csv 文件(*.csv)|*.csv"_s);
    QCOMPARE(m_fileRequests.at(0).defaultSuffix, u"csv"_s);
    QCOMPARE(m_fileRequests.at(0).proposedName, ExportFileName(prefix, QDate::currentDate()));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.at(0).text, u"完成数据导出,请确认."_s);
    QCOMPARE(m_messages.at(0).caption, u"提示"_s);
    QCOMPARE(m_messages.at(0).icon, MessageBox::Information);
}

void TestListExport::emptyListExportsTheHeaderOnly()
{
    OrderListModel list(Side::Bought);
    const QString path = m_dir->filePath(u"empty.csv"_s);
    FileDialog::setNextFileName(path);
    QVERIFY(ExportCSV(m_prompts, list, u"已买_"_s).done());
    QCOMPARE(fileBytes(path), ToGbk(boughtHeader() + u"\r\n"_s));
}

void TestListExport::cancelledExportWritesNothing()
{
    OrderListModel list(Side::Bought);
    FileDialog::setNextFileName(QString());
    QVERIFY(!ExportCSV(m_prompts, list, u"已买_"_s).done());
    QVERIFY(m_messages.isEmpty());
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TestListExport::unwritableFileRaisesWithoutCompletionMessage()
{
    OrderListModel list(Side::Bought);
    FileDialog::setNextFileName(m_dir->filePath(u"missing-folder/x.csv"_s));
    QVERIFY_THROWS_EXCEPTION(AppError, ExportCSV(m_prompts, list, u"已买_"_s));
    QVERIFY(m_messages.isEmpty());
}

void TestListExport::exportIsPrivate_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QFile::Permissions>("existing"); // the file's mode before; none when new

    const QFile::Permissions groupWrites =
        privateFileMode | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther;
    QTest::newRow("new file, umask 022") << 022 << QFile::Permissions();
    QTest::newRow("new file, umask 002") << 002 << QFile::Permissions();
    QTest::newRow("over a file the group may write") << 002 << groupWrites;
    QTest::newRow("over a private file") << 022 << privateFileMode;
}

// An export holds consumers' names, phones and addresses.
void TestListExport::exportIsPrivate()
{
#ifdef Q_OS_WIN
    QSKIP("the user's profile keeps files private on Windows");
#endif
    QFETCH(int, mask);
    QFETCH(QFile::Permissions, existing);
    const CreationMask creationMask(mask);
    const QString path = m_dir->filePath(u"orders.csv"_s);
    if (existing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(existing));
    }

    OrderListModel list(Side::Sold);
    list.appendRows({orderRow(u"1001"_s, u"YD1"_s, u"杭州市西湖区"_s)});
    FileDialog::setNextFileName(path);
    QVERIFY(ExportCSV(m_prompts, list, u"已卖_"_s).done());
    QCOMPARE(ModeOf(path), privateFileMode);
}

// The file keeps the emoji; older spreadsheet programs that read it as GBK may not show them.
void TestListExport::exportCountsFieldsBeyondGbk()
{
    OrderListModel list(Side::Sold);
    list.appendRows({orderRow(u"1001"_s, u"YD1"_s, u"杭州市😀"_s),
                     orderRow(u"1002"_s, u"YD2"_s, u"上海市"_s),
                     orderRow(u"1003"_s, u"YD3"_s, u"北京市😀🎁"_s)});
    const QString path = m_dir->filePath(u"orders.csv"_s);
    FileDialog::setNextFileName(path);
    QVERIFY(ExportCSV(m_prompts, list, u"已卖_"_s).done());
    QCOMPARE(m_messages.constLast().text,
             u"完成数据导出,请确认.\n其中 2 个字段含有 GBK 以外的字符(例如表情符号), "
             "较早的表格软件可能显示不同."_s);
    QCOMPARE(SplitCsvFields(SplitCsvLines(ReadCsvText(path)).at(3)).at(10), u"北京市😀🎁"_s);
}

void TestListExport::captionFirstExportWritesTheCaption()
{
    QStandardItemModel list(0, 2);
    list.setHorizontalHeaderLabels({u"编码"_s, u"快递公司名称"_s});
    list.appendRow({new QStandardItem(u"YUNDA"_s), new QStandardItem(u"韵达快递"_s)});
    list.appendRow({new QStandardItem(u"OTHER"_s), new QStandardItem(u"-速运, 华东"_s)});

    QCOMPARE(
        ExportLines(list, ExportRecord::CaptionAndCells),
        (QStringList{u"编码,快递公司名称"_s, u"YUNDA,韵达快递"_s, u"OTHER,\"'-速运, 华东\""_s}));
}

// The smart association's confidence column shows on screen; the file keeps its columns.
void TestListExport::confidenceColumnIsNotExported()
{
    OrderListModel list(Side::Sold);
    list.appendRows({orderRow(u"2001"_s, u"YD1"_s, u"杭州市"_s)});
    const QStringList lines = ExportLines(list);
    list.setAssociationMode(SmartMatch);
    QCOMPARE(list.columnCount(), OrderListModel::ConfidenceColumn + 1);
    QCOMPARE(ExportLines(list), lines);
    QVERIFY(lines.constFirst().endsWith(u",退款,采购单号"_s));
}

void TestListExport::exportedFileIsRefusedByTheImport_data()
{
    QTest::addColumn<Side>("side");
    QTest::newRow("bought list") << Side::Bought;
    QTest::newRow("sold list, with the purchase") << Side::Sold;
}

void TestListExport::exportedFileIsRefusedByTheImport()
{
    QFETCH(Side, side);
    OrderListModel list(side);
    list.appendRows({orderRow(u"2001"_s, u"YD1"_s, u"杭州市"_s)});
    const QString path = m_dir->filePath(u"export.csv"_s);
    FileDialog::setNextFileName(path);
    QVERIFY(ExportCSV(m_prompts, list, u"已买_"_s).done());

    const std::unique_ptr<Store> store = OpenFreshStore(*m_dir);
    LoginContext login;
    login.currentBuyAccount = u"buyer01"_s;
    login.currentSellAccount = u"seller01"_s;
    ProgressPanel panel;
    DebugTrace trace;
    OrderImport import(*store, login, panel, trace, m_prompts, {});
    FileDialog::setNextFileName(path);
    import.ImportData(side, OrderImport::Append);

    QVERIFY2(m_messages.constLast().text.startsWith(
                 u"导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:"
                 "第 1 行是导出文件的标题: 这是导出的文件,不是导入文件."_s),
             qPrintable(m_messages.constLast().text));
}

void TestListExport::exportImportExportGivesTheSameValues_data()
{
    QTest::addColumn<QString>("value");    // in every column the import reads
    QTest::addColumn<QString>("imported"); // what comes back

    QTest::newRow("plain") << u"韵达快递"_s << u"韵达快递"_s;
    QTest::newRow("long number") << u"2001234567890123456"_s << u"2001234567890123456"_s;
    QTest::newRow("comma") << u"上海市,浦东新区"_s << u"上海市,浦东新区"_s;
    QTest::newRow("double quotes") << u"\"阳光\"小区 5\" Road"_s << u"\"阳光\"小区 5\" Road"_s;
    QTest::newRow("single quote") << u"O'Hara Road"_s << u"O'Hara Road"_s;
    QTest::newRow("blanks around") << u"  杭州市 西湖区  "_s << u"  杭州市 西湖区  "_s;
    QTest::newRow("formula") << u"=HYPERLINK(\"x\",\"y\")"_s << u"=HYPERLINK(\"x\",\"y\")"_s;
    QTest::newRow("plus sign") << u"+86 138"_s << u"+86 138"_s;
    QTest::newRow("minus sign") << u"-1"_s << u"-1"_s;
    QTest::newRow("at sign") << u"@me"_s << u"@me"_s;
    QTest::newRow("leading tab") << u"\tcmd"_s << u"\tcmd"_s;
    QTest::newRow("apostrophe before a formula") << u"'=1"_s << u"'=1"_s;
    QTest::newRow("apostrophe before text") << u"'plain"_s << u"'plain"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("emoji, beyond GBK") << u"张三😀"_s << u"张三😀"_s;
    QTest::newRow("character of GB18030 only") << u"䶮"_s << u"䶮"_s;
    QTest::newRow("control characters left out") << u"杭州\x01市\x1b"_s << u"杭州市"_s;
}

// An export is read back by the import once the operator has kept the nine columns the import
// reads (as in a spreadsheet, here on the file's own fields), and the list of the imported rows
// exports the same fields again.
void TestListExport::exportImportExportGivesTheSameValues()
{
    QFETCH(QString, value);
    QFETCH(QString, imported);
    const QList<int> importedCells{
        OrderRow::OrderId,      OrderRow::OtherOrderId,   OrderRow::ShippingMethod,
        OrderRow::Company,      OrderRow::Waybill,        OrderRow::Address,
        OrderRow::ReceiverName, OrderRow::ReceiverMobile, OrderRow::ReceiverPhone};
    OrderListModel first(Side::Bought);
    OrderRow row = orderRow(QString(), QString(), QString());
    for (const int cell : importedCells)
        row.subItems[cell] = value;
    first.appendRows({row});
    const QString exportPath = m_dir->filePath(u"first.csv"_s);
    FileDialog::setNextFileName(exportPath);
    QVERIFY(ExportCSV(m_prompts, first, u"已买_"_s).done());

    const auto importedFields = [&](const QString &line) {
        const QStringList fields = rawFields(line);
        QStringList kept;
        for (const int cell : importedCells)
            kept.append(fields.value(cell));
        return kept;
    };
    const QStringList exported = SplitCsvLines(ReadCsvText(exportPath));
    QCOMPARE(exported.size(), 2);
    const QString importPath = m_dir->filePath(u"import.csv"_s);
    WriteCsvFile(importPath, {TemplateLine(first), importedFields(exported.at(1)).join(u',')});

    const std::unique_ptr<Store> store = OpenFreshStore(*m_dir);
    LoginContext login;
    login.currentBuyAccount = login.currentBuyAccountShort = u"buyer01"_s;
    ProgressPanel panel;
    DebugTrace trace;
    OrderLists lists(*store, panel, trace, m_prompts, login, QString());
    lists.setFilterSource([](Side) {
        PaneFilter filter;
        filter.statusTicked.fill(true);
        filter.startDate = QDate::currentDate().addDays(-1);
        filter.endDate = QDate::currentDate().addDays(1);
        return filter;
    });
    OrderImport import(*store, login, panel, trace, m_prompts,
                       [&](Side side) { lists.RefreshData(side); });
    FileDialog::setNextFileName(importPath);
    import.ImportData(Side::Bought, OrderImport::Replace);
    QCOMPARE(m_messages.constLast().text, u"完成导入数据,请确认. 共 1 项,请确认"_s);

    const OrderListModel &second = *lists.model(Side::Bought);
    QCOMPARE(second.rowCount(), 1);
    for (const int cell : importedCells)
        QCOMPARE(second.row(0).subItem(cell), imported);
    const QStringList exportedAgain = ExportLines(second);
    QCOMPARE(importedFields(exportedAgain.at(1)), importedFields(exported.at(1)));
}

void TestListExport::templateOfEachPane_data()
{
    QTest::addColumn<Side>("side");
    QTest::addColumn<QString>("line");

    QTest::newRow("bought pane")
        << Side::Bought
        << u"订单号(买),订单号(卖),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话"_s;
    QTest::newRow("sold pane")
        << Side::Sold
        << u"订单号(卖),订单号(买),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话"_s;
}

void TestListExport::templateOfEachPane()
{
    QFETCH(Side, side);
    QFETCH(QString, line);

    OrderListModel list(side);
    list.appendRows({orderRow(u"2001"_s, u"YD1"_s, u"杭州市"_s)});
    const QString path = m_dir->filePath(u"template.csv"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    QVERIFY(old.write("an older, longer file that is replaced whole\r\n") > 0);
    old.close();

    FileDialog::setNextFileName(path);
    QVERIFY(DownloadTemplate(m_prompts, list).done());

    QCOMPARE(fileBytes(path), ToGbk(line + u"\r\n"_s));
    QCOMPARE(m_fileRequests.at(0).title, u"下载导入模版"_s);
    QCOMPARE(m_fileRequests.at(0).filter, u"csv 文件(*.csv)|*.csv"_s);
    QCOMPARE(m_fileRequests.at(0).defaultSuffix, u"csv"_s);
    QCOMPARE(m_fileRequests.at(0).proposedName, u"导入模版.csv"_s);
    QCOMPARE(m_messages.constLast().text, u"完成下载导入模版，请确认."_s);
    QCOMPARE(m_messages.constLast().icon, MessageBox::Information);
}

void TestListExport::copyJoinsTheHighlightedRowsInListOrder_data()
{
    QTest::addColumn<QStringList>("waybills");
    QTest::addColumn<QList<int>>("highlighted"); // in the order the operator picked them
    QTest::addColumn<QString>("expected");

    const QStringList threeRows{u"A1"_s, QString(), u"C3"_s};
    QTest::newRow("empty middle value gives an empty line")
        << threeRows << QList<int>{2, 0, 1} << u"A1\r\n\r\nC3"_s;
    QTest::newRow("leading empty value is skipped")
        << QStringList{QString(), u"B2"_s, u"C3"_s} << QList<int>{0, 1, 2} << u"B2\r\nC3"_s;
    QTest::newRow("rows not highlighted are left out")
        << QStringList{u"A1"_s, u"B2"_s, u"C3"_s} << QList<int>{0, 2} << u"A1\r\nC3"_s;
    QTest::newRow("trailing empty value ends with a line break")
        << QStringList{u"A1"_s, QString()} << QList<int>{0, 1} << u"A1\r\n"_s;
}

void TestListExport::copyJoinsTheHighlightedRowsInListOrder()
{
    QFETCH(QStringList, waybills);
    QFETCH(QList<int>, highlighted);
    QFETCH(QString, expected);

    OrderListModel list(Side::Sold);
    std::vector<OrderRow> rows;
    for (const QString &waybill : waybills)
        rows.push_back(orderRow(u"1"_s, waybill, u"addr"_s));
    list.appendRows(std::move(rows));
    list.setChecked(1, true); // ticks play no part
    QItemSelectionModel selection(&list);
    for (const int row : highlighted)
        selection.select(list.index(row, 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QCOMPARE(SelectedCellsText(selection, OrderRow::Waybill), expected);
    QGuiApplication::clipboard()->setText(u"before"_s);
    CopySelectedCells(selection, OrderRow::Waybill);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void TestListExport::copyOfEmptyValuesLeavesTheClipboard()
{
    OrderListModel list(Side::Sold);
    list.appendRows({orderRow(u"1"_s, QString(), u"a"_s), orderRow(u"2"_s, QString(), u"b"_s)});
    QItemSelectionModel selection(&list);
    selection.select(QItemSelection(list.index(0, 0), list.index(1, 16)),
                     QItemSelectionModel::Select);

    QGuiApplication::clipboard()->setText(u"before"_s);
    CopySelectedCells(selection, OrderRow::Waybill);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);

    QItemSelectionModel nothingSelected(&list);
    CopySelectedCells(nothingSelected, OrderRow::Waybill);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);
}

QTEST_MAIN(TestListExport)
#include "tst_listexport.moc"
