#include "shipping/logisticstable.h"

#include "base/debugtrace.h"
#include "base/progresspanel.h"
#include "exchange/csvformat.h"
#include "store/storequery.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <QCoreApplication>

CompanyKeys LookupCompany(StoreQuery &query, const QString &companyName)
{
    CompanyKeys keys;
    if (const std::optional<LogisticsCompany> company = CompanyNamed(query, companyName)) {
        keys.buttonId = TrimText(company->buttonId);
        keys.companyId = TrimText(company->companyId);
    }
    return keys;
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
        DeleteAllCompanies(query);
        for (const auto &[lineNumber, company] : companies) {
            if (progress)
                progress(lineNumber, int(lines.size()));
            InsertCompany(query, company);
            ++imported;
        }
    } catch (const AppError &error) {
        throw Failure(imported, error.message(), query.TraceText());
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

RunOutcome ImportLogisticsBaseData(Store &store, ProgressPanel &panel, DebugTrace &trace,
                                   Prompts &prompts)
{
    const QString path =
        prompts.chooseFile({FileRequest::Open,
                            QStringLiteral("导入数据-csv格式: Company_ID,Company_Name,ButtonID"),
                            QStringLiteral("*.csv(csv格式)|*.csv;*.txt"),
                            QString(),
                            {}});
    if (path.isEmpty())
        return {};
    if (!prompts.confirm(QStringLiteral("请确认是否要从文件导入数据?")))
        return {};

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
        return prompts.report(
            {RunOutcome::Ending::Done, Notice::information(LogisticsImport::doneText(imported))});
    } catch (const LogisticsImport::Failure &failure) {
        panel.hide();
        const RunOutcome failed =
            prompts.report({RunOutcome::Ending::Failed, Notice::warning(failure.message())});
        trace.addLine(QStringLiteral("ERR:") + failure.lastStatement());
        return failed;
    }
}
