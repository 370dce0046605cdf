#pragma once

#include "base/side.h"
#include "download/orderrecord.h"

#include <QString>

class AppError;
class DebugTrace;
class ProgressPanel;
class StoreQuery;

// What became of one detail page; the download run continues from each.
enum class DetailOutcome {
    Read,             // the order was read and can be stored; the caller keeps it
    Stored,           // one row was inserted
    BrowserErrorPage, // the browser's own error page; reported, the run ends
    NotAnOrderPage,   // no order number: the marketplace has logged the process out
    Failed,           // parsing or storing raised an error; reported, the run ends
};

// Fills the side's order table from detail pages: parses a page, traces its summary, and inserts
// one row for the order. Reports its own failures (message box, debug trace, progress panel).
class DetailPageProcessor
{
public:
    DetailPageProcessor(StoreQuery &query, ProgressPanel &panel, DebugTrace &trace,
                        QString mallLayoutMarker);

    // `side` is the side that downloads: bought (TB_Order_Source) or sold (TB_Order_Object).
    [[nodiscard]] DetailOutcome ProcessHtml_Source(const QString &pageText, Side side);
    // Reads the page's order into `order` and checks that it can be stored, without storing it:
    // Read, or what ProcessHtml_Source would have ended with instead of storing.
    [[nodiscard]] DetailOutcome ReadOrderPage(const QString &pageText, Side side,
                                              OrderRecord &order);

private:
    void reportFailure(const AppError &error);

    StoreQuery &m_query;
    ProgressPanel &m_panel;
    DebugTrace &m_trace;
    QString m_mallLayoutMarker;
};

// Puts into `query` the insert of `order` into the table of `side`, one line per clause or value,
// after cleaning: logistics values shown as "—" become empty, the dates become statement values.
// Raises AppError for an amount that is not a plain decimal or a date that cannot be read; the
// query then holds the statement up to that value.
void BuildOrderInsert(StoreQuery &query, const OrderRecord &order, Side side);
