#pragma once

#include "base/side.h"
#include "download/orderrecord.h"
#include "store/ordertable.h"

#include <QString>

class DebugTrace;
class ProgressPanel;
class Prompts;
class StoreQuery;

// What became of one detail page; the download run continues from each.
enum class DetailOutcome {
    Read,             // the order was read and can be stored; the caller keeps it
    BrowserErrorPage, // the browser's own error page; reported, the run ends
    NotAnOrderPage,   // no order number: the marketplace has logged the process out
    Failed,           // parsing or storing raised an error; reported, the run ends
};

// Reads the side's orders from detail pages: parses a page, traces its summary, and checks the
// order as the row the store takes (CheckedOrderRow); the download run stores the rows read once
// the walk is over (InsertOrderRow). Reports the browser's error page (a notice to the seller,
// the debug trace, the progress panel) and traces the failures the run reports.
class DetailPageProcessor
{
public:
    DetailPageProcessor(StoreQuery &query, ProgressPanel &panel, DebugTrace &trace,
                        Prompts &prompts, QString mallLayoutMarker);

    // What reading one page of `side`, the side that downloads, gave, without storing it and
    // without reporting anything but the trace: Read with the order, NotAnOrderPage,
    // BrowserErrorPage, or Failed with `problem` (a page cut short, a value the store cannot
    // take). The caller reports.
    struct Reading
    {
        DetailOutcome outcome = DetailOutcome::Failed;
        OrderRecord order;
        OrderRowValues row; // the order as it is stored, when Read
        QString problem;
    };
    [[nodiscard]] Reading ReadOrderPage(const QString &pageText, Side side);

    // The browser's error page: its notice, the page in the trace, the panel hidden.
    void reportBrowserErrorPage(const QString &pageText);
    // Adds a failure to the trace: the statement that failed, or the problem when there was none.
    void traceFailure(const QString &problem);

private:
    StoreQuery &m_query;
    ProgressPanel &m_panel;
    DebugTrace &m_trace;
    Prompts &m_prompts;
    QString m_mallLayoutMarker;
};

// The row `order` is stored as, after cleaning: logistics values shown as "—" become empty, the
// status text its code, the dates their stored form. Raises AppError for an amount that is not a
// plain decimal or a date that cannot be read.
[[nodiscard]] OrderRowValues CheckedOrderRow(const OrderRecord &order);
