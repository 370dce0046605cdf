#include "store/logisticscompanies.h"

#include "store/sqltext.h"
#include "store/storequery.h"
#include "textutil/textutil.h"

using namespace Qt::StringLiterals;

namespace {
std::vector<LogisticsCompany> readCompanies(StoreQuery &query)
{
    query.OpenQuery();
    std::vector<LogisticsCompany> companies;
    companies.reserve(query.RowCount());
    for (; !query.AtEnd(); query.NextRow()) {
        companies.push_back({query.FieldText(u"Company_ID"_s), query.FieldText(u"company_name"_s),
                             query.FieldText(u"ButtonID"_s)});
    }
    query.CloseQuery();
    return companies;
}
} // namespace

std::optional<LogisticsCompany> CompanyNamed(StoreQuery &query, const QString &companyName)
{
    query.SetSql(u"select * from TB_Logistics where company_name=? limit 1"_s);
    query.BindText(1, companyName);
    const std::vector<LogisticsCompany> companies = readCompanies(query);
    if (companies.empty())
        return std::nullopt;
    return companies.front();
}

std::vector<LogisticsCompany> FindCompanies(StoreQuery &query, const QString &keyword)
{
    const QString trimmed = TrimText(keyword);
    if (trimmed.isEmpty()) {
        query.SetSql(u"select * from TB_Logistics"_s);
    } else {
        query.SetSql(u"select * from TB_Logistics where company_name like ? escape '\\'"
                     " or ButtonId like ? escape '\\'"_s);
        const QString pattern = LikeContaining(trimmed);
        query.BindTexts({pattern, pattern});
    }
    return readCompanies(query);
}

void DeleteAllCompanies(StoreQuery &query)
{
    query.SetSql(u"delete from TB_Logistics"_s);
    query.ExecuteStatement();
}

void InsertCompany(StoreQuery &query, const LogisticsCompany &company)
{
    query.SetSql(u"Insert Into TB_Logistics(Company_ID,company_name,ButtonID) values (?,?,?)"_s);
    query.BindTexts({company.companyId, company.companyName, company.buttonId});
    query.ExecuteStatement();
}
