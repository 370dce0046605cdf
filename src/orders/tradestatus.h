#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The five trade states of a marketplace order. The store keeps the code; the pages show the
// canonical text; the list queries take the token.
enum TradeStatusCode : int {
    UnknownTradeStatus = -1, // "未知"
    SellerShipped = 1,       // "卖家已发货", token "SEND"
    BuyerPaid = 2,           // "买家已付款", token "PAID"
    WaitingBuyerPayment = 3, // "等待买家付款", token "NOT_PAID"
    TradeClosed = 4,         // "交易关闭", token "DROP"
    TradeSucceeded = 5,      // "交易成功", token "SUCCESS"
};

// The checked state of a pane's five status boxes; box k (element k-1) stands for code k.
using StatusBoxes = std::array<bool, 5>;

// The code of a status text from a page or a list row. Texts are not trimmed: callers trim.
[[nodiscard]] TradeStatusCode StatusToCode(const QString &text);

// The canonical text of codes 1 to 5; "未知" for any other code.
[[nodiscard]] QString CodeToStatus(int code);

// The list query token of a pane's boxes: the token of the one checked box, or "ALL" when none
// or several are checked (a query carries one state or all of them).
[[nodiscard]] QString AuctionStatusToken(const StatusBoxes &boxes);

// The canonical texts of the checked boxes, in box order.
[[nodiscard]] QStringList SelectedStatusTexts(const StatusBoxes &boxes);
