#pragma once

#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "support/recordedprompts.h"
#include "support/testserver.h"
#include "support/teststore.h"
#include "views/orderlists.h"

#include <map>
#include <memory>

// A fresh store in a temporary folder with the lists on it, and helpers to put orders into it.
// Every message box is recorded and answered by `nextAnswer`.
class OrderFixture
{
public:
    // `backend` is one of TestBackends().
    explicit OrderFixture(const QString &backend = QStringLiteral("sqlite"));
    ~OrderFixture();

    // InsertOrder on `dealDay`, owned by the current account of the side unless named.
    void insertOrder(Side side, const QVariantMap &values);
    // Inserts `count` orders in one statement: numbers prefix1 to prefixN, status 2, no waybill,
    // one second apart so that they are listed in reverse order of their numbers.
    void insertManyOrders(Side side, int count, const QString &prefix);
    // Number of stored orders of a side.
    [[nodiscard]] int storedCount(Side side);

    // The texts of every row of a list as "cell|cell|...", for comparing whole rows.
    [[nodiscard]] QStringList rowTexts(Side side, const QList<int> &columns) const;

    // The date-time `dateTime` ("yyyy-mm-dd hh:nn:ss") plus i seconds, as statement text.
    [[nodiscard]] QString secondsAfter(const QString &dateTime) const;

    static const QDate dealDay;

    QTemporaryDir folder;
    RecordedPrompts prompts;
    std::unique_ptr<Store> store;
    ProgressPanel progress;
    DebugTrace trace;
    LoginContext login;
    std::map<Side, PaneFilter> filters;
    std::unique_ptr<OrderLists> lists;
    QList<MessageRequest> messages;
    MessageBox::Button nextAnswer = MessageBox::Yes;
    QList<QUrl> openedLinks;
};
