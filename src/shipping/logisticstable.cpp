#include "shipping/logisticstable.h"

#include "base/debugtrace.h"
#include "base/filedialog.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "exchange/csvformat.h"
#include "store/sqltext.h"
#include "store/storequery.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <QCoreApplication>

CompanyKeys LookupCompany(StoreQuery &query, const QString &companyName)
{
    query.ClearSql();
    query.AddSqlLine(QStringLiteral("select Company_ID,ButtonID from TB_Logistics where "
                                    "company_name='") +
                     SqlQuote(companyName) + u'\'');
    query.OpenQuery();
    CompanyKeys keys;
    if (!query.IsEmpty()) {
        keys.buttonId = TrimText(query.FieldText(QStringLiteral("ButtonID")));
        keys.companyId = TrimText(query.FieldText(QStringLiteral("Company_ID")));
    }
    query.CloseQuery();
    return keys;
}

std::vector<LogisticsCompany> FindCompanies(StoreQuery &query, const QString &keyword)
{
    const QString trimmed = TrimText(keyword);
    query.ClearSql();
    query.AddSqlLine(QStringLiteral("select * from TB_Logistics"));
    query.AddSqlLine(QStringLiteral("where 1=1"));
    if (!trimmed.isEmpty()) {
        const QString quoted = SqlQuote(trimmed);
        query.AddSqlLine(QStringLiteral("and ("));
        query.AddSqlLine(QStringLiteral("(company_name like '%") + quoted + QStringLiteral("%')"));
        query.AddSqlLine(QStringLiteral("or (ButtonId like '%") + quoted + QStringLiteral("%')"));
        query.AddSqlLine(QStringLiteral(")"));
    }
    query.OpenQuery();
    std::vector<LogisticsCompany> companies;
    companies.reserve(query.RowCount());
    for (; !query.AtEnd(); query.NextRow()) {
        companies.push_back({query.FieldText(QStringLiteral("Company_ID")),
                             query.FieldText(QStringLiteral("company_name")),
                             query.FieldText(QStringLiteral("ButtonID"))});
    }
    query.CloseQuery();
    return companies;
}

QString ShownCountText(int count)
{
    return QStringLiteral("当前显示: 共 %1 项").arg(count);
}

LogisticsImport::Failure::Failure(int importedCount, QString reason, QString lastStatement)
    : std::runtime_error(reason.toStdString())
    , m_importedCount(importedCount)
    , m_reason(std::move(reason))
    , m_lastStatement(std::move(lastStatement))
{}

QString LogisticsImport::Failure::message() const
{
    return QStringLiteral("导入失败请检查csv文件内容是否正确.\r\n其中 %1 项已被导入.ERROR:")
               .arg(m_importedCount) +
           m_reason;
}

LogisticsCompany LogisticsImport::parseLine(const QString &line, int lineNumber)
{
    const QStringList fields = SplitCsvFields(line);
    if (fields.size() != 3) {
        throw AppError(QStringLiteral("第 %1 行应有 3 项,实有 %2 项: %3")
                           .arg(lineNumber)
                           .arg(fields.size())
                           .arg(line));
    }
    return {fields.at(0), fields.at(1), fields.at(2)};
}

int LogisticsImport::run(StoreQuery &query, const QStringList &lines, const Progress &progress)
{
    // Data lines are numbered from 1 with the header as line 1.
    std::vector<std::pair<int, LogisticsCompany>> companies;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (TrimText(lines.at(i)).isEmpty())
            continue;
        const int lineNumber = int(i) + 1;
        try {
            companies.emplace_back(lineNumber, parseLine(lines.at(i), lineNumber));
        } catch (const AppError &error) {
            // Nothing has been stored yet; the trace names the line instead of a statement.
            throw Failure(0, error.message(), lines.at(i));
        }
    }

    int imported = 0;
    try {
        query.ClearSql();
        query.AddSqlLine(QStringLiteral("delete from TB_logistics"));
        query.ExecuteStatement();
        for (const auto &[lineNumber, company] : companies) {
            if (progress)
                progress(lineNumber, int(lines.size()));
            query.ClearSql();
            query.AddSqlLine(QStringLiteral("Insert Into TB_Logistics(Company_ID,company_name,"
                                            "ButtonID)"));
            query.AddSqlLine(QStringLiteral("select '") + SqlQuote(company.companyId) +
                             QStringLiteral("','") + SqlQuote(company.companyName) +
                             QStringLiteral("','") + SqlQuote(company.buttonId) + u'\'');
            query.ExecuteStatement();
            ++imported;
        }
    } catch (const AppError &error) {
        throw Failure(imported, error.message(), query.SqlText());
    }
    return imported;
}

QString LogisticsImport::progressText(int lineNumber, int lineCount)
{
    return QStringLiteral("正在从文件导入数据...(%1/%2)").arg(lineNumber).arg(lineCount);
}

QString LogisticsImport::doneText(int importedCount)
{
    return QStringLiteral("导入数据,请确认. 共 %1 项").arg(importedCount);
}

void ImportLogisticsBaseData(Store &store, ProgressPanel &panel, DebugTrace &trace)
{
    const QString path = FileDialog::getOpenFileName(
        QStringLiteral("导入数据-csv格式: Company_ID,Company_Name,ButtonID"),
        QStringLiteral("*.csv(csv格式)|*.csv;*.txt"), QString());
    if (path.isEmpty())
        return;
    if (!MessageBox::question(QStringLiteral("请确认是否要从文件导入数据?")))
        return;

    panel.ShowProcessPanel(Side::Bought);
    panel.setCaption(QStringLiteral("正在从文件导入数据..."));
    panel.show();
    StoreQuery query(store);
    try {
        QStringList lines;
        try {
            lines = SplitCsvLines(ReadCsvText(path));
        } catch (const AppError &error) {
            throw LogisticsImport::Failure(0, error.message(), path);
        }
        const int imported = LogisticsImport::run(query, lines, [&panel](int line, int count) {
            panel.setCaption(LogisticsImport::progressText(line, count));
            // Repaint the label; the operator's input waits until the import is done.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        panel.hide();
        MessageBox::information(LogisticsImport::doneText(imported));
    } catch (const LogisticsImport::Failure &failure) {
        panel.hide();
        MessageBox::warning(failure.message());
        trace.addLine(QStringLiteral("ERR:") + failure.lastStatement());
    }
}
