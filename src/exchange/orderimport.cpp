#include "orderimport.h"

#include "apperror.h"
#include "csvformat.h"
#include "debugtrace.h"
#include "filedialog.h"
#include "logincontext.h"
#include "messagebox.h"
#include "progresspanel.h"
#include "sqltext.h"
#include "storequery.h"
#include "textutil.h"

#include <QCoreApplication>

namespace {
struct PaneTable
{
    QString table;
    QString ownerColumn;
    QString tradeStatus; // bought rows come in shipped (1), sold rows paid (2)
};

PaneTable paneTable(int pane)
{
    if (pane == OrderImport::BoughtPane)
        return {QStringLiteral("TB_Order_Source"), QStringLiteral("nick"), QStringLiteral("1")};
    return {QStringLiteral("TB_Order_Object"), QStringLiteral("seller_nick"), QStringLiteral("2")};
}

QString importingText()
{
    return QStringLiteral("正在从文件导入数据...");
}

// A header alone, or a header followed by blank lines only, holds nothing to import.
bool hasDataLine(const QStringList &lines)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!TrimText(lines.at(i)).isEmpty())
            return true;
    }
    return false;
}
} // namespace

OrderImport::OrderImport(Store &store, const LoginContext &login, ProgressPanel &panel,
                         DebugTrace &trace, RefreshPane refreshPane)
    : m_store(store)
    , m_login(login)
    , m_panel(panel)
    , m_trace(trace)
    , m_refreshPane(std::move(refreshPane))
{}

void OrderImport::ImportData(int pane, int mode)
{
    if (pane != BoughtPane && pane != SoldPane)
        return;
    const QString path = FileDialog::getOpenFileName(QStringLiteral("导入数据"),
                                                     QStringLiteral("CSV格式(*.csv)|*.csv;*.txt"),
                                                     QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    if (!MessageBox::question(QStringLiteral("请确认是否要从文件导入数据?")))
        return;

    m_panel.ShowProcessPanel(pane);
    m_panel.setCaption(importingText());
    m_panel.show();

    StoreQuery query(m_store);
    int imported = 0;
    try {
        const QStringList lines = SplitCsvLines(ReadCsvText(path));
        if (!hasDataLine(lines)) {
            MessageBox::warning(QStringLiteral("导入的文件没有数据，请检查后再导入."));
            m_panel.hide();
            return;
        }
        storeLines(query, pane, mode, lines, imported);
    } catch (const AppError &error) {
        m_panel.hide();
        MessageBox::warning(failureText(imported, error.message()));
        refreshAfterImport(pane);
        m_trace.addLine(QStringLiteral("ERR:") + query.SqlText());
        return;
    }
    m_panel.hide();
    MessageBox::information(doneText(imported));
    refreshAfterImport(pane);
}

void OrderImport::storeLines(StoreQuery &query, int pane, int mode, const QStringList &lines,
                             int &imported)
{
    // Rows belong to the account's member name before any ":", as downloaded rows do: the lists
    // select by that name, so rows under a sub-account's full name would never show.
    const QString account = LoginContext::shortAccountName(
        pane == BoughtPane ? m_login.currentBuyAccount : m_login.currentSellAccount);
    if (mode == Replace) {
        const PaneTable target = paneTable(pane);
        query.ClearSql();
        query.AddSqlLine(QStringLiteral("delete from ") + target.table + QStringLiteral(" where ") +
                         target.ownerColumn + QStringLiteral("='") + SqlQuote(account) + u'\'');
        query.ExecuteStatement();
    }

    const int lineCount = static_cast<int>(lines.size());
    for (int index = 1; index < lineCount; ++index) {
        const QString &line = lines.at(index);
        if (TrimText(line).isEmpty())
            continue;
        const int lineNumber = index + 1;
        m_panel.setCaption(progressText(lineNumber, lineCount));
        // Repaints the caption without taking the operator's input in the middle of the import.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        PrepareInsert(query, pane, account, SplitCsvFields(line), lineNumber);
        query.ExecuteStatement();
        ++imported;
    }
}

void OrderImport::refreshAfterImport(int pane)
{
    if (!m_refreshPane)
        return;
    m_refreshPane(pane);
    // The sold list's association joins the bought rows.
    if (pane == BoughtPane)
        m_refreshPane(SoldPane);
}

void OrderImport::PrepareInsert(StoreQuery &query, int pane, const QString &account,
                                const QStringList &fields, int lineNumber)
{
    const PaneTable target = paneTable(pane);
    QStringList values;
    for (const QString &field : fields)
        values.append(u'\'' + SqlQuote(field) + u'\'');

    query.ClearSql();
    query.AddSqlLine(QStringLiteral("Insert Into ") + target.table + u'(');
    query.AddSqlLine(QStringLiteral("dealtime,doctype,") + target.ownerColumn +
                     QStringLiteral(",trade_status,bizOrderId,bizOrderId_fk"));
    query.AddSqlLine(QStringLiteral(",logistics_type,logistics_company,logistics_id,addr"));
    query.AddSqlLine(QStringLiteral(",receiver_name,receiver_mobile,receiver_phone)"));
    query.AddSqlLine(QStringLiteral("Select getdate(),2,'") + SqlQuote(account) +
                     QStringLiteral("',") + target.tradeStatus + u',' + values.join(u','));
    if (fields.size() != FieldCount)
        throw AppError(QStringLiteral("第 %1 行有 %2 个字段,每行应有 %3 个字段.")
                           .arg(lineNumber)
                           .arg(fields.size())
                           .arg(FieldCount));
}

QString OrderImport::progressText(int lineNumber, int lineCount)
{
    return importingText() + u'(' + QString::number(lineNumber) + u'/' +
           QString::number(lineCount) + u')';
}

QString OrderImport::doneText(int importedCount)
{
    return QStringLiteral("完成导入数据,请确认. 共 ") + QString::number(importedCount) +
           QStringLiteral(" 项,请确认");
}

QString OrderImport::failureText(int importedCount, const QString &reason)
{
    return QStringLiteral("导入失败请检查csv文件内容是否正确.\r\n其中 ") +
           QString::number(importedCount) + QStringLiteral(" 项已被导入.ERROR:") + reason;
}
