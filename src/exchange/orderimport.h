#pragma once

#include "base/prompts.h"
#include "base/side.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DebugTrace;
class ProgressPanel;
class Store;
class StoreQuery;
struct LoginContext;

// Bringing orders in from a CSV file: after one header line, each line holds the nine fields
// own order number, paired order number, shipping method, logistics company, waybill number,
// address, receiver, mobile and telephone. A header whose tenth caption is "退款" brings a tenth
// field on every line: the order's refund state ("退款中", "退款成功", "退款关闭" or blank). Every
// line becomes a row of the current buy account in TB_Order_Source (bought pane) or of the current
// sell account in TB_Order_Object (sold pane), owned by the account's member name before any ":"
// (the name the lists select by).
//
// The import lands whole or not at all: the whole file is read and checked before the store is
// touched, and the replace mode's delete and every insert run in one transaction, which a failure,
// a cancel or the end of the process rolls back. The rows go through the store's writer of the
// order tables (OrderRowWriter): a database file takes an insert per row, a server one COPY.
class OrderImport
{
public:
    enum Mode { Replace = 0, Append = 1 };
    static constexpr int FieldCount = 9;
    // Fields of a record that the match keys are made of.
    enum KeyField { AddressField = 5, ReceiverField = 6, MobileField = 7, PhoneField = 8 };
    // Longer than any address; a longer field is a file that is not what it seems.
    static constexpr int MaxFieldLength = 1000;
    // Lines checked or stored between two turns of the event loop, which moves the progress text
    // and lets the cancel button answer.
    static constexpr int linesPerPump = 1000;

    // One data line of the file: the line it starts on and its nine values.
    struct Record
    {
        int lineNumber = 0;
        QStringList fields;
    };

    // Reloads one pane's list from the store.
    using RefreshPane = std::function<void(Side pane)>;
    // Told the line reached and the number of lines now and then; returns false to stop.
    using Progress = std::function<bool(int lineNumber, int lineCount)>;

    OrderImport(Store &store, const LoginContext &login, ProgressPanel &panel, DebugTrace &trace,
                Prompts &prompts, RefreshPane refreshPane);

    // The whole command: asks for the file, confirms, checks the file, stores its lines (replace
    // mode first deletes every row of the current account in the pane's table), reports and
    // refreshes the panes. Does nothing but say so while another import or run is under way.
    RunOutcome ImportData(Side pane, Mode mode);

    // An import file's text, checked whole: its data records, blank lines left out, and the number
    // of its lines.
    struct CheckedFile
    {
        QList<Record> records;
        int lineCount = 0;
    };

    // Raises AppError naming the first line that is not an import line: an export file's header, a
    // quote never closed, a quoted field running over a line break, a count of fields other than
    // nine, a field longer than MaxFieldLength.
    // Nothing when `progress` stops it.
    [[nodiscard]] static std::optional<CheckedFile> CheckFile(const QString &text,
                                                              const Progress &progress = {});

    [[nodiscard]] static QString checkingText(int lineNumber, int lineCount);
    [[nodiscard]] static QString progressText(int lineNumber, int lineCount);
    [[nodiscard]] static QString doneText(int importedCount);
    [[nodiscard]] static QString failureText(const QString &reason);
    [[nodiscard]] static QString cancelledText();

private:
    // Checks and stores the file, showing the progress and telling the outcome; Done when it went
    // in.
    [[nodiscard]] RunOutcome importFile(const QString &path, Side pane, Mode mode);
    // Stores the records in one transaction, after the replace mode's delete. False when the
    // operator cancelled: then nothing has changed.
    [[nodiscard]] bool storeRecords(StoreQuery &query, Side pane, Mode mode,
                                    const CheckedFile &file);
    // Moves the progress text and runs the event loop once; false when the operator cancelled.
    [[nodiscard]] bool showProgress(const QString &caption);
    void refreshAfterImport(Side pane);

    Store &m_store;
    const LoginContext &m_login;
    ProgressPanel &m_panel;
    DebugTrace &m_trace;
    Prompts &m_prompts;
    RefreshPane m_refreshPane;
};
