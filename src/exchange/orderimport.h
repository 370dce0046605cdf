#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class DebugTrace;
class ProgressPanel;
class Store;
class StoreQuery;
struct LoginContext;

// Bringing orders in from a CSV file: after one header line, each line holds the nine fields
// own order number, paired order number, shipping method, logistics company, waybill number,
// address, receiver, mobile and telephone. Every line becomes a row of the current buy account in
// TB_Order_Source (bought pane) or of the current sell account in TB_Order_Object (sold pane),
// owned by the account's member name before any ":" (the name the lists select by).
class OrderImport
{
public:
    enum Pane { BoughtPane = 0, SoldPane = 1 };
    enum Mode { Replace = 0, Append = 1 };
    static constexpr int FieldCount = 9;

    // Reloads one pane's list from the store.
    using RefreshPane = std::function<void(int pane)>;

    OrderImport(Store &store, const LoginContext &login, ProgressPanel &panel, DebugTrace &trace,
                RefreshPane refreshPane);

    // The whole command: asks for the file, confirms, stores the lines (replace mode first deletes
    // every row of the current account in the pane's table), reports and refreshes the panes.
    // Statements commit one by one, so a failure keeps what went in before it.
    void ImportData(int pane, int mode);

    // Prepares the insert of one line's fields into `query`: the pane's table, today's date,
    // origin 2, the account and the pane's fixed status. Raises AppError, with the statement
    // prepared, unless there are exactly nine fields.
    static void PrepareInsert(StoreQuery &query, int pane, const QString &account,
                              const QStringList &fields, int lineNumber);

    [[nodiscard]] static QString progressText(int lineNumber, int lineCount);
    [[nodiscard]] static QString doneText(int importedCount);
    [[nodiscard]] static QString failureText(int importedCount, const QString &reason);

private:
    // Stores the data lines, after the replace mode's delete; `imported` counts the stored rows
    // as it goes, so that a failure can say how many went in.
    void storeLines(StoreQuery &query, int pane, int mode, const QStringList &lines, int &imported);
    void refreshAfterImport(int pane);

    Store &m_store;
    const LoginContext &m_login;
    ProgressPanel &m_panel;
    DebugTrace &m_trace;
    RefreshPane m_refreshPane;
};
