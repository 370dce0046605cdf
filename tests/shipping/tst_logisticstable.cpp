/*
 * Runs the courier table's lookup, search and import against a store that is created anew for each
 * test and already holds starter rows. Most tests first replace those rows through the import
 * itself, then read them back through LookupCompany or FindCompanies, so a broken import shows up
 * in several tests at once. The import has two ways to fail: a malformed line stops it before the
 * table is touched, while a database error keeps the rows written before it. Both arrive as a
 * LogisticsImport::Failure with a count, a reason and the last statement.
 */
#include "shipping/logisticstable.h"
#include "store/storequery.h"
#include "support/teststore.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// The courier table against a real database file: the lookup the consign driver uses, the list
// window's search and the import that replaces the table.
class TestLogisticsTable : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function, and for data-driven tests around
    // each row, so no row sees another's table.
    void init();
    void cleanup();
    void starterTableShipsTheCommonCouriers();
    void lookup_data();
    void lookup();
    void findCompanies_data();
    void findCompanies();
    void importReplacesTheTable();
    void importKeepsBlanksAroundCommas();
    void importOfHeaderOnlyEmptiesTheTable();
    void malformedLineLeavesTheTableAlone_data();
    void malformedLineLeavesTheTableAlone();
    void databaseErrorKeepsTheRowsImportedSoFar();
    void quotedFieldsAreRead();
    void messages();

private:
    void replaceTable(const QList<LogisticsCompany> &companies);
    [[nodiscard]] QList<QStringList> tableRows();

    // Both are optionals so that init can build them afresh. The query is constructed on the
    // store, so it is declared after it and destroyed before it.
    std::optional<TestStore> m_store;
    std::optional<StoreQuery> m_query;
};

namespace {
// Holds the awkward cases on purpose: two rows share a name, SF and 1216 have blanks around them,
// and one name contains a single quote. The ids are not in ascending order, so a listing sorted by
// id would be noticed.
QList<LogisticsCompany> sampleCompanies()
{
    return {
        {u"1"_s, u"顺丰速运"_s, u" SF "_s},        {u"2"_s, u"顺丰速运"_s, u"EMS"_s},
        {u"  1216 "_s, u"百世汇通"_s, u"OTHER"_s}, {u"3"_s, u"O'Hara Express"_s, u"OH"_s},
        {u"4"_s, u"中通快递"_s, u"ZTO"_s},
    };
}

QStringList companyNames(const std::vector<LogisticsCompany> &companies)
{
    QStringList names;
    for (const LogisticsCompany &company : companies)
        names << company.companyName;
    return names;
}
} // namespace

void TestLogisticsTable::init()
{
    m_store.emplace();
    // A failed check returns from init, so the dereference below is not reached with an empty
    // store.
    QVERIFY(m_store->store);
    m_query.emplace(*m_store->store);
}

void TestLogisticsTable::cleanup()
{
    // The query goes first because it was built on the store.
    m_query.reset();
    m_store.reset();
}

void TestLogisticsTable::replaceTable(const QList<LogisticsCompany> &companies)
{
    // The import skips its first line as a header, so one has to be supplied or the first company
    // would be lost.
    QStringList lines{u"Company_ID,Company_Name,ButtonID"_s};
    // The fields are joined without quoting, so a company passed in here must not contain a comma
    // or a double quote.
    for (const LogisticsCompany &company : companies)
        lines << company.companyId + u',' + company.companyName + u',' + company.buttonId;
    // A failing comparison returns from this helper alone; the calling test is marked as failed
    // but runs on.
    QCOMPARE(LogisticsImport::run(*m_query, lines), int(companies.size()));
}

QList<QStringList> TestLogisticsTable::tableRows()
{
    QList<QStringList> rows;
    for (const LogisticsCompany &company : FindCompanies(*m_query, QString()))
        rows << QStringList{company.companyId, company.companyName, company.buttonId};
    return rows;
}

void TestLogisticsTable::starterTableShipsTheCommonCouriers()
{
    // Nothing is imported before this, so the rows come from the newly created store.
    const CompanyKeys ownBlock = LookupCompany(*m_query, u"顺丰速运"_s);
    QCOMPARE(ownBlock.buttonId, u"SF"_s);
    const CompanyKeys other = LookupCompany(*m_query, u"百世汇通"_s);
    QCOMPARE(other.buttonId, u"OTHER"_s);
    // The option value is only required to be present, since the test does not fix which one the
    // starter table uses.
    QVERIFY(!other.companyId.isEmpty());
}

void TestLogisticsTable::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("buttonId");
    QTest::addColumn<QString>("companyId");

    // Two rows are named 顺丰速运. The first wins, so the result is SF with id 1 and not EMS with id
    // 2, and the stored blanks around SF are gone.
    QTest::newRow("first of two rows, code trimmed") << u"顺丰速运"_s << u"SF"_s << u"1"_s;
    QTest::newRow("other company, option value trimmed")
        << u"百世汇通"_s << u"OTHER"_s << u"1216"_s;
    QTest::newRow("name with a single quote") << u"O'Hara Express"_s << u"OH"_s << u"3"_s;
    // The searched name is not trimmed. With its leading blank it finds nothing, and a miss gives
    // two empty keys.
    QTest::newRow("name compared as stored") << u" 百世汇通"_s << u""_s << u""_s;
    QTest::newRow("name not in the table") << u"不存在快递"_s << u""_s << u""_s;
    QTest::newRow("empty name") << u""_s << u""_s << u""_s;
}

void TestLogisticsTable::lookup()
{
    QFETCH(QString, name);
    QFETCH(QString, buttonId);
    QFETCH(QString, companyId);

    replaceTable(sampleCompanies());
    const CompanyKeys keys = LookupCompany(*m_query, name);
    QCOMPARE(keys.buttonId, buttonId);
    QCOMPARE(keys.companyId, companyId);
}

void TestLogisticsTable::findCompanies_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("names");

    const QStringList all{u"顺丰速运"_s, u"顺丰速运"_s, u"百世汇通"_s, u"O'Hara Express"_s,
                          u"中通快递"_s};
    QTest::newRow("no keyword lists every row in the store's order") << u""_s << all;
    QTest::newRow("blank keyword") << u"  "_s << all;
    QTest::newRow("part of a name") << u"通"_s << QStringList{u"百世汇通"_s, u"中通快递"_s};
    QTest::newRow("keyword trimmed") << u" 速运 "_s << QStringList{u"顺丰速运"_s, u"顺丰速运"_s};
    // The keyword is also looked for in the button code: TH occurs inside OTHER, which belongs to
    // 百世汇通.
    QTest::newRow("part of a code") << u"TH"_s << QStringList{u"百世汇通"_s};
    QTest::newRow("single quote") << u"O'H"_s << QStringList{u"O'Hara Express"_s};
    QTest::newRow("percent is a wildcard") << u"%"_s << all;
    // The underscore stands for exactly one character, so Z_O finds the code ZTO.
    QTest::newRow("underscore is a wildcard") << u"Z_O"_s << QStringList{u"中通快递"_s};
    QTest::newRow("no match") << u"不存在"_s << QStringList{};
}

void TestLogisticsTable::findCompanies()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, names);

    replaceTable(sampleCompanies());
    QCOMPARE(companyNames(FindCompanies(*m_query, keyword)), names);
}

void TestLogisticsTable::importReplacesTheTable()
{
    const QStringList lines{u"Company_ID,Company_Name,ButtonID"_s,
                            u"1,顺丰速运,SF"_s,
                            u"7,百世汇通,OTHER"_s,
                            u"  \t"_s,
                            u""_s,
                            u"12,国通快递,OTHER"_s};
    QList<std::pair<int, int>> progress;
    const int imported = LogisticsImport::run(*m_query, lines, [&](int line, int count) {
        progress.append({line, count});
    });

    QCOMPARE(imported, 3);
    QCOMPARE(progress, (QList<std::pair<int, int>>{{2, 6}, {3, 6}, {6, 6}}));
    QCOMPARE(tableRows(), (QList<QStringList>{{u"1"_s, u"顺丰速运"_s, u"SF"_s},
                                              {u"7"_s, u"百世汇通"_s, u"OTHER"_s},
                                              {u"12"_s, u"国通快递"_s, u"OTHER"_s}}));
}

void TestLogisticsTable::importKeepsBlanksAroundCommas()
{
    // Fields are stored exactly as they stand between the commas, blanks included.
    QCOMPARE(LogisticsImport::run(*m_query, {u"header"_s, u" 7 , 百世汇通 , OTHER "_s}), 1);
    QCOMPARE(tableRows(), (QList<QStringList>{{u" 7 "_s, u" 百世汇通 "_s, u" OTHER "_s}}));

    // The lookup compares the name as stored and trims the keys it reads.
    QCOMPARE(LookupCompany(*m_query, u"百世汇通"_s).buttonId, u""_s);
    const CompanyKeys keys = LookupCompany(*m_query, u" 百世汇通 "_s);
    QCOMPARE(keys.buttonId, u"OTHER"_s);
    QCOMPARE(keys.companyId, u"7"_s);
}

void TestLogisticsTable::importOfHeaderOnlyEmptiesTheTable()
{
    // A file with no companies is valid input: the old rows, here the starter ones, are still
    // removed.
    QCOMPARE(LogisticsImport::run(*m_query, {u"Company_ID,Company_Name,ButtonID"_s}), 0);
    QVERIFY(tableRows().isEmpty());
}

void TestLogisticsTable::malformedLineLeavesTheTableAlone_data()
{
    QTest::addColumn<QString>("badLine");
    QTest::addColumn<QString>("reason");

    QTest::newRow("two fields") << u"8,天天快递"_s << u"第 4 行应有 3 项,实有 2 项: 8,天天快递"_s;
    QTest::newRow("comma inside a name")
        << u"9,宅急送,有限公司,OTHER"_s << u"第 4 行应有 3 项,实有 4 项: 9,宅急送,有限公司,OTHER"_s;
}

void TestLogisticsTable::malformedLineLeavesTheTableAlone()
{
    QFETCH(QString, badLine);
    QFETCH(QString, reason);

    replaceTable(sampleCompanies());
    const QList<QStringList> before = tableRows();
    try {
        (void)LogisticsImport::run(*m_query,
                                   {u"header"_s, u"1,顺丰速运,SF"_s, u"2,EMS,EMS"_s, badLine});
        QFAIL("the import went through");
    } catch (const LogisticsImport::Failure &failure) {
        // Two good lines come before the bad one, yet none is counted. The lines are checked
        // before the first row is written, which is why the old table survives.
        QCOMPARE(failure.importedCount(), 0);
        QCOMPARE(failure.reason(), reason);
        // No SQL has run at this point, so the statement slot carries the offending line itself.
        QCOMPARE(failure.lastStatement(), badLine);
    }
    QCOMPARE(tableRows(), before);
}

void TestLogisticsTable::databaseErrorKeepsTheRowsImportedSoFar()
{
    m_query->ClearSql();
    // The trigger makes SQLite refuse one particular name, which gives a database error in the
    // middle of an import whose lines are all well formed.
    m_query->AddSqlLine(u"CREATE TRIGGER refuse_bad BEFORE INSERT ON TB_Logistics"_s);
    m_query->AddSqlLine(
        u"WHEN NEW.company_name='坏快递' BEGIN SELECT RAISE(ABORT,'refused'); END"_s);
    m_query->ExecuteStatement();

    try {
        (void)LogisticsImport::run(*m_query, {u"header"_s, u"1,顺丰速运,SF"_s, u"2,EMS,EMS"_s,
                                              u"3,坏快递,OTHER"_s, u"4,中通快递,ZTO"_s});
        QFAIL("the import went through");
    } catch (const LogisticsImport::Failure &failure) {
        // The third company is refused after two have been written, and the fourth is not
        // attempted.
        QCOMPARE(failure.importedCount(), 2);
        QVERIFY2(failure.reason().contains(u"refused"_s), qPrintable(failure.reason()));
        QVERIFY(failure.lastStatement().contains(u"'坏快递'"_s));
    }
    // The earlier rows are already gone and the two new ones stay, so a database error does not
    // bring the old table back.
    QCOMPARE(tableRows(),
             (QList<QStringList>{{u"1"_s, u"顺丰速运"_s, u"SF"_s}, {u"2"_s, u"EMS"_s, u"EMS"_s}}));
}

void TestLogisticsTable::quotedFieldsAreRead()
{
    // What the list export writes for a name with a comma comes back as it was.
    QCOMPARE(LogisticsImport::run(*m_query, {u"header"_s, uR"(9,"宅急送,有限公司",OTHER)"_s}), 1);
    QCOMPARE(tableRows(), (QList<QStringList>{{u"9"_s, u"宅急送,有限公司"_s, u"OTHER"_s}}));
}

void TestLogisticsTable::messages()
{
    QCOMPARE(ShownCountText(16), u"当前显示: 共 16 项"_s);
    QCOMPARE(LogisticsImport::progressText(3, 17), u"正在从文件导入数据...(3/17)"_s);
    QCOMPARE(LogisticsImport::doneText(15), u"导入数据,请确认. 共 15 项"_s);
    // The arguments are the imported count, the reason and the last statement. The message shows
    // the first two and leaves the statement out.
    const LogisticsImport::Failure failure(2, u"disk full"_s, u"Insert"_s);
    QCOMPARE(failure.message(),
             u"导入失败请检查csv文件内容是否正确.\r\n其中 2 项已被导入.ERROR:disk full"_s);
}

QTEST_GUILESS_MAIN(TestLogisticsTable)
#include "tst_logisticstable.moc"
