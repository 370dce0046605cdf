// Measures the figures of the window "经营概况" over 90 days of shipped orders (100,000 by
// default, two sell accounts), each with the purchase its shipment kept, on a database file and on
// a private PostgreSQL server filled with the same rows. Wall-clock time, the fastest of a few
// runs, for all accounts and for one.
// Goal: under 500 ms on the file and under 1 s on the server. Exits with 1 when missed.

#include "runtiming.h"
#include "shipping/profitreport.h"
#include "store/buildsettings.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/testserver.h"
#include "tablebenchoptions.h"
#include "textutil/apperror.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

constexpr int days = 90;
constexpr double goals[] = {500, 1000}; // file, server

[[noreturn]] void fail(const QString &message)
{
    FailBench(u"bench_profit"_s, message);
}

void execute(StoreQuery &query, const QString &sql)
{
    query.SetSql(sql);
    query.ExecuteStatement();
}

// `rows` shipped orders spread over the days, every tenth refunded after shipping and every
// fiftieth without a known purchase; each with its confirmed journal row.
void fillStore(Store &store, int rows, const QDate &firstDay)
{
    StoreQuery query(store);
    execute(query, u"BEGIN"_s);
    StoreQuery sold(store);
    sold.SetSql(u"insert into TB_Order_Object(doctype,bizOrderId,seller_nick,trade_status,"
                "dealtime,real_price,post_fee,refund_state) values (0,?,?,?,?,?,0,?)"_s);
    StoreQuery journal(store);
    journal.SetSql(
        u"insert into TB_Ship_Journal(bizOrderId,seller_nick,state,posted_time,"
        "purchase_order,purchase_nick,purchase_amount) values (?,?,'confirmed',?,?,?,?)"_s);
    for (int i = 0; i < rows; ++i) {
        const QString number = QString::number(3000000000LL + i);
        const QString seller = i % 2 ? u"shop01"_s : u"shop02"_s;
        const QString time =
            firstDay.addDays(i % days).toString(u"yyyy-MM-dd"_s) +
            u" %1:%2:00"_s.arg(i % 24, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0'));
        const bool refunded = i % 10 == 0;
        sold.BindTexts({number, seller, refunded ? u"4"_s : u"1"_s, time,
                        QString::number(50 + i % 200) + u".50"_s});
        sold.BindValue(6, refunded ? std::optional<QString>(u"退款成功"_s) : std::nullopt);
        sold.ExecuteStatement();
        journal.BindTexts({number, seller, time});
        const bool known = i % 50 != 0;
        journal.BindValue(4, known ? std::optional<QString>(QString::number(9000000000LL + i))
                                   : std::nullopt);
        journal.BindValue(5, known ? std::optional<QString>(u"buyer01"_s) : std::nullopt);
        journal.BindValue(6, known
                                 ? std::optional<QString>(QString::number(30 + i % 150) + u".25"_s)
                                 : std::nullopt);
        journal.ExecuteStatement();
    }
    execute(query, u"COMMIT"_s);
    // The server plans with statistics its background worker gathers after a large change.
    if (store.backend() == StoreBackend::Postgresql)
        execute(query, u"ANALYZE"_s);
}

QString milliseconds(double value)
{
    return QString::number(value, 'f', 0).rightJustified(8) + u" ms"_s;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const TableBenchOptions options =
        ParseTableBenchOptions(u"bench_profit"_s, QCoreApplication::arguments());
    const KeyMaterial keys(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
    TestServer::setDurable(true);
    if (!TestServer::instance())
        fail(u"no PostgreSQL server: "_s + TestServer::error());
    QTemporaryDir work;
    if (!work.isValid())
        fail(u"no work folder"_s);

    const QDate firstDay(2026, 1, 1);
    const QDate lastDay = firstDay.addDays(days - 1);
    out << options.rows << " shipped orders over " << days << " days; wall-clock time, fastest of "
        << options.repeats << " runs" << Qt::endl;
    out << "\nfigures of the range           SQLite  PostgreSQL" << Qt::endl;
    double times[2][2] = {};
    QString totals[2];
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Store> store;
        try {
            store = i == 0 ? Store::open(work.filePath(u"file/"_s), keys)
                           : Store::openServer(TestServer::instance()->createDatabase());
            fillStore(*store, options.rows, firstDay);
            times[i][0] = FastestMilliseconds(options.repeats, [&] {
                totals[i] = ProfitReport::read(*store, firstDay, lastDay, {}).summaryText();
            });
            times[i][1] = FastestMilliseconds(options.repeats, [&] {
                static_cast<void>(ProfitReport::read(*store, firstDay, lastDay, u"shop01"_s));
            });
        } catch (const AppError &error) {
            fail(error.message());
        }
    }
    if (totals[0] != totals[1])
        fail(u"the two stores gave different figures:\n"_s + totals[0] + u"\n"_s + totals[1]);
    out << "  all accounts              " << milliseconds(times[0][0]) << milliseconds(times[1][0])
        << Qt::endl;
    out << "  one account               " << milliseconds(times[0][1]) << milliseconds(times[1][1])
        << Qt::endl;
    out << "\n" << totals[0] << Qt::endl;
    bool missed = false;
    for (int i = 0; i < 2; ++i)
        missed = missed || std::max(times[i][0], times[i][1]) > goals[i];
    if (missed)
        out << "\nGOAL MISSED: over " << goals[0] << " ms on the file or over " << goals[1]
            << " ms on the server" << Qt::endl;
    return missed ? 1 : 0;
}
