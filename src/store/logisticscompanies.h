#pragma once

#include <QString>

#include <optional>
#include <vector>

class StoreQuery;

// The reader and writer of TB_Logistics: for each logistics company, as the order pages name it,
// the code of its own block on the consign page or "OTHER" with the value of its entry in the list
// of other companies. Every value is bound; each raises AppError when the store refuses.
struct LogisticsCompany
{
    QString companyId;
    QString companyName;
    QString buttonId;
};

// The first row named `companyName` exactly; none when there is none.
[[nodiscard]] std::optional<LogisticsCompany> CompanyNamed(StoreQuery &query,
                                                           const QString &companyName);

// The rows whose name or code contains `keyword` (trimmed; "%" and "_" act as wildcards), all rows
// for an empty keyword, in the store's order.
[[nodiscard]] std::vector<LogisticsCompany> FindCompanies(StoreQuery &query,
                                                          const QString &keyword);

void DeleteAllCompanies(StoreQuery &query);
void InsertCompany(StoreQuery &query, const LogisticsCompany &company);
