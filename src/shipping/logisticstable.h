#pragma once

#include "base/prompts.h"
#include "shipping/consignpage.h"
#include "store/logisticscompanies.h" // FindCompanies

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

class DebugTrace;
class ProgressPanel;
class Store;
class StoreQuery;

// The keys of the first row named `companyName` exactly (both trimmed); empty keys when there is
// none.
[[nodiscard]] CompanyKeys LookupCompany(StoreQuery &query, const QString &companyName);

// "当前显示: 共 N 项", the list window's row count.
[[nodiscard]] QString ShownCountText(int count);

// Replacing the table from the lines of a CSV file, "Company_ID,Company_Name,ButtonID" after one
// header line, in the program's CSV form. Blank lines are skipped; values keep their blanks.
class LogisticsImport
{
public:
    // Raised when the import stops; the rows imported so far stay. The last statement is the
    // one that failed, or the malformed line when nothing was stored.
    class Failure : public std::runtime_error
    {
    public:
        Failure(int importedCount, QString reason, QString lastStatement);
        [[nodiscard]] int importedCount() const { return m_importedCount; }
        [[nodiscard]] const QString &reason() const { return m_reason; }
        [[nodiscard]] const QString &lastStatement() const { return m_lastStatement; }
        // The operator's message: what failed, how many rows went in and why.
        [[nodiscard]] QString message() const;

    private:
        int m_importedCount;
        QString m_reason;
        QString m_lastStatement;
    };

    // Told before each data line is stored: its number counted from 1 and the number of lines.
    using Progress = std::function<void(int lineNumber, int lineCount)>;

    // The three fields of a data line; raises AppError unless it has exactly three.
    [[nodiscard]] static LogisticsCompany parseLine(const QString &line, int lineNumber);

    // Empties the table and stores every data line; returns the number of rows stored. Every data
    // line is checked before the table is touched, so a malformed file leaves it as it was.
    // Raises Failure.
    static int run(StoreQuery &query, const QStringList &lines, const Progress &progress = {});

    [[nodiscard]] static QString progressText(int lineNumber, int lineCount);
    [[nodiscard]] static QString doneText(int importedCount);
};

// The hidden "导入快递基础数据(&I)..." command: asks for a file and for confirmation, replaces the
// table under the progress panel over the bought pane and reports the outcome. A failure is told
// with the number of rows imported and traced with the statement (or line) that failed.
RunOutcome ImportLogisticsBaseData(Store &store, ProgressPanel &panel, DebugTrace &trace,
                                   Prompts &prompts);
