#include "exchange/orderimport.h"

#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/progresspanel.h"
#include "exchange/csvformat.h"
#include "orders/refundstate.h"
#include "orders/tradestatus.h"
#include "store/ordertable.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <QScopeGuard>

namespace {
// The origin of an imported row: 0 and 1 are the two downloaded layouts.
constexpr int importedDoctype = 2;

QString importingText()
{
    return QStringLiteral("正在从文件导入数据...");
}

// The export writes the captions of a list, the first two of them these: sixteen, seventeen
// since the lists show the refund state, and eighteen since the sold list shows the purchase.
bool isExportHeader(const QStringList &fields)
{
    return fields.size() >= 16 && fields.size() <= 18 && fields.at(0) == u"交易状态" &&
           fields.at(1) == u"成交日期";
}

void checkQuotesClosed(const CsvRecordText &line)
{
    if (line.unclosedQuoteLine > 0)
        throw AppError(QStringLiteral("第 %1 行的双引号没有闭合: 从它到文件结尾都会被读成一个字段.")
                           .arg(line.unclosedQuoteLine));
}

// The caption of the optional tenth column: the refund state of the order.
QString refundCaption()
{
    return QStringLiteral("退款");
}

// The record's nine values (ten with the refund column), without the apostrophes the export puts
// before formulas.
QStringList checkedFields(const CsvRecordText &line, bool withRefund)
{
    checkQuotesClosed(line);
    // One order a line: a quote that a stray one closes lines later would otherwise swallow the
    // lines between into one field without a word.
    if (line.lastLine > line.firstLine)
        throw AppError(
            QStringLiteral("第 %1 行的双引号字段一直延续到第 %2 行: 导入文件的字段里不能有换行.")
                .arg(line.firstLine)
                .arg(line.lastLine));
    QStringList fields = SplitCsvFields(line.text);
    const int expected = OrderImport::FieldCount + (withRefund ? 1 : 0);
    if (fields.size() != expected)
        throw AppError(QStringLiteral("第 %1 行有 %2 个字段,每行应有 %3 个字段.")
                           .arg(line.firstLine)
                           .arg(fields.size())
                           .arg(expected));
    for (qsizetype k = 0; k < fields.size(); ++k) {
        if (fields.at(k).size() > OrderImport::MaxFieldLength)
            throw AppError(
                QStringLiteral("第 %1 行第 %2 个字段有 %3 个字符,一个字段最多 %4 个字符.")
                    .arg(line.firstLine)
                    .arg(k + 1)
                    .arg(fields.at(k).size())
                    .arg(OrderImport::MaxFieldLength));
        fields[k] = CsvValue(fields.at(k));
    }
    if (withRefund) {
        QString &refund = fields[OrderImport::FieldCount];
        refund = TrimText(refund);
        if (!refund.isEmpty() && !RefundState::IsRefundText(refund))
            throw AppError(
                QStringLiteral("第 %1 行的退款状态 \"%2\" 不是 \"%3\"、\"%4\"、\"%5\" 或空白.")
                    .arg(line.firstLine)
                    .arg(refund, RefundState::requested(), RefundState::refunded(),
                         RefundState::closed()));
    }
    return fields;
}

// Progress is told at the first line, every so many lines and the last one.
bool isProgressLine(qsizetype index, qsizetype count)
{
    return index % OrderImport::linesPerPump == 0 || index == count - 1;
}
} // namespace

OrderImport::OrderImport(Store &store, const LoginContext &login, ProgressPanel &panel,
                         DebugTrace &trace, Prompts &prompts, RefreshPane refreshPane)
    : m_store(store)
    , m_login(login)
    , m_panel(panel)
    , m_trace(trace)
    , m_prompts(prompts)
    , m_refreshPane(std::move(refreshPane))
{}

RunOutcome OrderImport::ImportData(Side pane, Mode mode)
{
    // Beside another run, or another import started while this one pumps messages, the import
    // would share the panel's cancel flag, and the other's statements would land in its
    // transaction.
    if (m_panel.isBusy()) {
        return m_prompts.report(
            {RunOutcome::Ending::NotStarted,
             Notice::information(QStringLiteral("另一项操作正在进行，请等它结束后再导入数据."))});
    }
    const QString path = m_prompts.chooseFile({FileRequest::Open,
                                               QStringLiteral("导入数据"),
                                               QStringLiteral("CSV格式(*.csv)|*.csv;*.txt"),
                                               QStringLiteral("csv"),
                                               {}});
    if (path.isEmpty())
        return {};
    if (!m_prompts.confirm(QStringLiteral("请确认是否要从文件导入数据?")))
        return {};
    const RunOutcome outcome = importFile(path, pane, mode);
    if (outcome.done())
        refreshAfterImport(pane);
    return outcome;
}

RunOutcome OrderImport::importFile(const QString &path, Side pane, Mode mode)
{
    // Under way until it returns, also once a cancel has hidden the panel.
    m_panel.setRunUnderWay(QStringLiteral("import"), true);
    const auto ended =
        qScopeGuard([this] { m_panel.setRunUnderWay(QStringLiteral("import"), false); });
    m_panel.clearCancelRequested();
    m_panel.ShowProcessPanel(pane);
    m_panel.setCaption(importingText());
    m_panel.show();

    StoreQuery query(m_store);
    qsizetype imported = 0;
    try {
        const std::optional<CheckedFile> file =
            CheckFile(ReadCsvText(path), [this](int lineNumber, int lineCount) {
                return showProgress(checkingText(lineNumber, lineCount));
            });
        if (file && file->records.isEmpty()) {
            m_panel.hide();
            return m_prompts.report(
                {RunOutcome::Ending::Failed,
                 Notice::warning(QStringLiteral("导入的文件没有数据，请检查后再导入."))});
        }
        if (!file || !storeRecords(query, pane, mode, *file)) {
            m_panel.hide();
            return m_prompts.report(
                {RunOutcome::Ending::Cancelled, Notice::information(cancelledText())});
        }
        imported = file->records.size();
    } catch (const AppError &error) {
        // Nothing has changed: the transaction has rolled back, if it had begun.
        m_panel.hide();
        const RunOutcome failed = m_prompts.report(
            {RunOutcome::Ending::Failed, Notice::warning(failureText(error.message()))});
        m_trace.addLine(QStringLiteral("ERR:") +
                        (query.SqlText().isEmpty() ? error.message() : query.SqlText()));
        return failed;
    }
    m_panel.hide();
    return m_prompts.report(
        {RunOutcome::Ending::Done, Notice::information(doneText(static_cast<int>(imported)))});
}

std::optional<OrderImport::CheckedFile> OrderImport::CheckFile(const QString &text,
                                                               const Progress &progress)
{
    const QList<CsvRecordText> lines = SplitCsvRecords(text);
    CheckedFile file;
    if (lines.isEmpty())
        return file;
    // The header is skipped unread, once it is known to be no export's and to close its quotes.
    checkQuotesClosed(lines.constFirst());
    if (isExportHeader(SplitCsvFields(lines.constFirst().text)))
        throw AppError(QStringLiteral("第 1 行是导出文件的标题: 这是导出的文件,不是导入文件. "
                                      "导入文件每行有 %1 个字段,格式见\"下载导入文件样式模版\".")
                           .arg(FieldCount));

    // A tenth caption "退款" brings the refund state of each order.
    const QStringList header = SplitCsvFields(lines.constFirst().text);
    const bool withRefund = header.size() == FieldCount + 1 &&
                            TrimText(CsvValue(header.constLast())) == refundCaption();
    file.lineCount = lines.constLast().lastLine;
    file.records.reserve(lines.size() - 1);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const CsvRecordText &line = lines.at(index);
        if (progress && isProgressLine(index - 1, lines.size() - 1) &&
            !progress(line.firstLine, file.lineCount))
            return std::nullopt;
        if (TrimText(line.text).isEmpty())
            continue;
        file.records.append({line.firstLine, checkedFields(line, withRefund)});
    }
    return file;
}

bool OrderImport::storeRecords(StoreQuery &query, Side pane, Mode mode, const CheckedFile &file)
{
    // Rows belong to the account's member name before any ":", as downloaded rows do: the lists
    // select by that name, so rows under a sub-account's full name would never show.
    const QString account = LoginContext::shortAccountName(
        pane == Side::Bought ? m_login.currentBuyAccount : m_login.currentSellAccount);
    StoreTransaction transaction(m_store);

    // Every row gets the same time, the store's, read once.
    query.ClearSql();
    query.AddSqlLine(QStringLiteral("select getdate()"));
    query.OpenQuery();
    const QString now = query.FieldAt(0).text();
    query.CloseQuery();

    if (mode == Replace)
        DeleteAccountOrders(query, pane, account);

    OrderRowWriter writer(m_store, query, pane);
    // Bought rows come in shipped, sold rows paid, owned by the account.
    OrderRowValues row;
    row.doctype = importedDoctype;
    row.tradeStatus = pane == Side::Bought ? SellerShipped : BuyerPaid;
    row.dealtime = now;
    (pane == Side::Bought ? row.nick : row.sellerNick) = account;
    const QList<Record> &records = file.records;
    for (qsizetype index = 0; index < records.size(); ++index) {
        const Record &record = records.at(index);
        if (isProgressLine(index, records.size())) {
            // The event loop may reach the store: the server's COPY ends first.
            writer.flush();
            if (!showProgress(progressText(record.lineNumber, file.lineCount))) {
                transaction.rollback();
                return false;
            }
        }
        const QStringList &fields = record.fields;
        row.bizOrderId = fields.at(0);
        row.bizOrderIdFk = fields.at(1);
        row.logisticsType = fields.at(2);
        row.logisticsCompany = fields.at(3);
        row.logisticsId = fields.at(4);
        row.addr = fields.at(AddressField);
        row.receiverName = fields.at(ReceiverField);
        row.receiverMobile = fields.at(MobileField);
        row.receiverPhone = fields.at(PhoneField);
        // A blank refund state is none.
        const QString refund = fields.value(FieldCount);
        row.refundState = refund.isEmpty() ? std::nullopt : std::optional<QString>(refund);
        writer.addRow(row);
    }
    writer.flush();
    transaction.commit();
    return true;
}

bool OrderImport::showProgress(const QString &caption)
{
    m_panel.setCaption(caption);
    DelayWithMessages(0);
    return !m_panel.cancelRequested();
}

void OrderImport::refreshAfterImport(Side pane)
{
    if (!m_refreshPane)
        return;
    m_refreshPane(pane);
    // The sold list's association joins the bought rows.
    if (pane == Side::Bought)
        m_refreshPane(Side::Sold);
}

QString OrderImport::checkingText(int lineNumber, int lineCount)
{
    return QStringLiteral("正在检查文件内容...(") + QString::number(lineNumber) + u'/' +
           QString::number(lineCount) + u')';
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

QString OrderImport::failureText(const QString &reason)
{
    // The import lands whole or not at all, so a failure has imported nothing.
    return QStringLiteral("导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:") +
           reason;
}

QString OrderImport::cancelledText()
{
    return QStringLiteral("已取消导入,数据没有任何改变.");
}
