#include "app/columnfitter.h"
#include "app/profitwindow.h"
#include "base/filedialog.h"
#include "base/messagebox.h"
#include "store/journaltable.h"
#include "store/store.h"
#include "support/programfolder.h"
#include "support/teststore.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QValueAxis>

#include <cmath>

#include <memory>

using namespace Qt::StringLiterals;

// The window "经营概况": its chart is drawn from the days its list shows, and both export.
class TestProfitWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chartShowsTheListsDays_data();
    void chartShowsTheListsDays();
    void listAndChartExport();
    void opensOnTheDaysAndAccountGiven();
    void amountsAreRightAligned();
    void totalStaysInViewWhileTheDaysScroll();
    void emptyRangeDrawsAnEmptyChart_data();
    void emptyRangeDrawsAnEmptyChart();
    void axisTitlesAreWhole();

private:
    void shipped(const QString &number, const QString &shop, const QString &sale,
                 const QString &purchase, const QDate &day);
    [[nodiscard]] std::unique_ptr<ProfitWindow> openWindow(const QString &account = {});

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<Store> m_store;
    QDate m_first;
};

void TestProfitWindow::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
    m_store = m_folder->openStore();
    MessageBox::setAnswerer([](const MessageRequest &) { return MessageBox::Ok; });
    m_first = QDate::currentDate().addDays(-6);
    shipped(u"1001"_s, u"shop01"_s, u"100"_s, u"60"_s, m_first);
    shipped(u"1002"_s, u"shop02"_s, u"80"_s, u"50.5"_s, m_first);
    shipped(u"1003"_s, u"shop01"_s, u"30"_s, u"45"_s, m_first.addDays(2));   // a loss
    shipped(u"1004"_s, u"shop01"_s, u"70"_s, QString(), m_first.addDays(6)); // 采购价未知
    InsertOrder(*m_store, Side::Sold,
                {{u"bizOrderId"_s, u"1005"_s}, {u"seller_nick"_s, u"shop02"_s}},
                m_first.addDays(6)); // waiting
}

void TestProfitWindow::cleanup()
{
    MessageBox::setAnswerer({});
    m_store.reset();
    m_folder.reset();
}

void TestProfitWindow::shipped(const QString &number, const QString &shop, const QString &sale,
                               const QString &purchase, const QDate &day)
{
    InsertOrder(*m_store, Side::Sold,
                {{u"bizOrderId"_s, number},
                 {u"seller_nick"_s, shop},
                 {u"trade_status"_s, 1},
                 {u"real_price"_s, sale}},
                day);
    JournalEntry entry;
    entry.orderNumber = number;
    entry.sellerNick = shop;
    if (!purchase.isEmpty()) {
        entry.purchaseOrder = u"9"_s + number;
        entry.purchaseAmount = Money::fromText(purchase);
    }
    JournalTable(*m_store).insert(entry, u"confirmed"_s, {});
}

std::unique_ptr<ProfitWindow> TestProfitWindow::openWindow(const QString &account)
{
    return std::make_unique<ProfitWindow>(*m_store, QStringList{u"shop01"_s, u"shop02"_s}, account);
}

void TestProfitWindow::chartShowsTheListsDays_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("total"); // the list's last row: sold, shipped, waiting, profit

    QTest::newRow("all accounts") << QString() << u"合计 5 4 1 54.50"_s;
    QTest::newRow("one account") << u"shop01"_s << u"合计 3 3 0 25.00"_s;
}

void TestProfitWindow::chartShowsTheListsDays()
{
    QFETCH(QString, account);
    QFETCH(QString, total);

    const std::unique_ptr<ProfitWindow> window = openWindow(account);
    const QStandardItemModel &model = window->model();
    const int profitColumn = ProfitReport::headers().indexOf(u"利润"_s);
    const int soldColumn = ProfitReport::headers().indexOf(u"销售单数"_s);
    QCOMPARE(model.rowCount(), 8); // seven days and the total
    const auto cell = [&model](int row, int column) { return model.item(row, column)->text(); };
    QCOMPARE(QStringList({cell(7, 0), cell(7, soldColumn), cell(7, soldColumn + 1),
                          cell(7, soldColumn + 2), cell(7, profitColumn)})
                 .join(u' '),
             total);

    QChart &chart = window->chart();
    QCOMPARE(chart.series().size(), 2);
    auto *bars = qobject_cast<QBarSeries *>(chart.series().at(0));
    auto *sold = qobject_cast<QLineSeries *>(chart.series().at(1));
    QVERIFY(bars && sold);
    QCOMPARE(bars->barSets().size(), 1);
    const QBarSet &profit = *bars->barSets().first();
    QCOMPARE(profit.count(), 7);
    QCOMPARE(sold->count(), 7);
    auto *days = qobject_cast<QBarCategoryAxis *>(chart.axes(Qt::Horizontal).value(0));
    QVERIFY(days);
    for (int row = 0; row < 7; ++row) {
        QCOMPARE(days->at(row),
                 QDate::fromString(cell(row, 0), u"yyyy-MM-dd"_s).toString(u"MM-dd"_s));
        QCOMPARE(profit.at(row), cell(row, profitColumn).toDouble());
        QCOMPARE(sold->at(row), QPointF(row, cell(row, soldColumn).toDouble()));
    }
}

void TestProfitWindow::listAndChartExport()
{
    const std::unique_ptr<ProfitWindow> window = openWindow();
    const QString csv = m_folder->filePath(u"profit.csv"_s);
    FileDialog::setNextFileName(csv);
    window->findChild<QPushButton *>(u"_ProfitExport"_s)->click();
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), 9); // the header, seven days and the total

    const QString png = m_folder->filePath(u"profit.png"_s);
    FileDialog::setNextFileName(png);
    window->findChild<QPushButton *>(u"_ProfitExportChart"_s)->click();
    const QImage picture(png);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), window->findChild<QWidget *>(u"_ProfitChart"_s)->size());
}

void TestProfitWindow::opensOnTheDaysAndAccountGiven()
{
    // The sold list's range, of three days here, and its account.
    ProfitWindow window(*m_store, {u"shop01"_s, u"shop02"_s}, u"shop02"_s, nullptr, m_first,
                        m_first.addDays(2));
    QCOMPARE(window.findChild<QDateEdit *>(u"_ProfitFrom"_s)->date(), m_first);
    QCOMPARE(window.findChild<QDateEdit *>(u"_ProfitTo"_s)->date(), m_first.addDays(2));
    QCOMPARE(window.findChild<QComboBox *>(u"_ProfitAccount"_s)->currentText(), u"shop02"_s);
    QCOMPARE(window.report().days().size(), 3);
    QCOMPARE(window.report().total().sold, 1);
}

void TestProfitWindow::amountsAreRightAligned()
{
    const std::unique_ptr<ProfitWindow> window = openWindow();
    const QStandardItemModel &model = window->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        QVERIFY(!(Qt::Alignment(model.item(row, 0)->textAlignment()) & Qt::AlignRight));
        for (int column = 1; column < model.columnCount(); ++column)
            QCOMPARE(Qt::Alignment(model.item(row, column)->textAlignment()) &
                         Qt::AlignHorizontal_Mask,
                     Qt::AlignRight);
    }
}

void TestProfitWindow::totalStaysInViewWhileTheDaysScroll()
{
    // Twelve days of 98.00: their sum has a digit more than any day.
    for (int day = 1; day <= 12; ++day)
        shipped(u"20"_s + QString::number(day), u"shop01"_s, u"99"_s, u"1"_s,
                m_first.addDays(-day));
    ProfitWindow window(*m_store, {u"shop01"_s}, {}, nullptr, m_first.addDays(-30), m_first);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStandardItemModel &model = window.model();
    const int total = model.rowCount() - 1;
    QCOMPARE(model.item(total, 0)->text(), u"合计"_s);
    auto *days = window.findChild<QTableView *>(u"_ProfitList"_s);
    auto *sum = window.findChild<QTableView *>(u"_ProfitTotal"_s);
    QVERIFY(days->isRowHidden(total));
    QVERIFY(!days->isRowHidden(0));
    for (int row = 0; row < total; ++row)
        QVERIFY(sum->isRowHidden(row));
    QVERIFY(!sum->isRowHidden(total));

    // The days scroll to their end; the total shows whole all the while, column under column.
    days->scrollToBottom();
    QApplication::processEvents();
    const QRect shown = sum->visualRect(model.index(total, 0));
    QVERIFY(sum->viewport()->rect().contains(shown));
    for (int column = 0; column < model.columnCount(); ++column) {
        QCOMPARE(sum->columnWidth(column), days->columnWidth(column));
        // The sums are the widest figures: the columns fit them too.
        QCOMPARE(ColumnFitter::cutCells(*sum, *sum->horizontalHeader(), column), 0);
        QCOMPARE(ColumnFitter::cutCells(*days, *days->horizontalHeader(), column), 0);
    }
    // Every column in view at once: no sideways scrolling for 利润率.
    QVERIFY(!days->horizontalScrollBar()->isVisible());
}

void TestProfitWindow::emptyRangeDrawsAnEmptyChart_data()
{
    QTest::addColumn<int>("daysBack"); // the range's start before the first day of sales
    QTest::addColumn<int>("days");
    QTest::newRow("one day without anything") << 30 << 1;
    QTest::newRow("a week without anything") << 30 << 7;
}

void TestProfitWindow::emptyRangeDrawsAnEmptyChart()
{
    QFETCH(int, daysBack);
    QFETCH(int, days);
    QTest::failOnWarning(QRegularExpression(u"(?i)nan|inf"_s));
    const QDate from = m_first.addDays(-daysBack);
    ProfitWindow window(*m_store, {u"shop01"_s}, {}, nullptr, from, from.addDays(days - 1));
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.findChild<QWidget *>(u"_ProfitChart"_s)->grab().isNull());
    QCOMPARE(window.report().total().sold, 0);
    for (QAbstractAxis *axis : window.chart().axes(Qt::Vertical)) {
        auto *values = qobject_cast<QValueAxis *>(axis);
        QVERIFY(values);
        QVERIFY(std::isfinite(values->min()) && std::isfinite(values->max()));
        QVERIFY(values->max() > values->min());
        QVERIFY(values->min() <= 0 && values->max() > 0);
    }
}

void TestProfitWindow::axisTitlesAreWhole()
{
    const std::unique_ptr<ProfitWindow> window = openWindow();
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
    auto *view = window->findChild<QChartView *>(u"_ProfitChart"_s);
    QStringList titles;
    for (const QGraphicsItem *item : view->scene()->items()) {
        if (const auto *text = dynamic_cast<const QGraphicsTextItem *>(item);
            text && text->isVisible())
            titles.append(text->toPlainText());
    }
    for (QAbstractAxis *axis : window->chart().axes(Qt::Vertical))
        QVERIFY2(titles.contains(axis->titleText()), qPrintable(titles.join(u" | "_s)));
}

QTEST_MAIN(TestProfitWindow)
#include "tst_profitwindow.moc"
