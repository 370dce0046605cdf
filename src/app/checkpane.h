#pragma once

#include "app/ordercheck.h"
#include "textutil/courierrules.h"

#include <QFrame>

class QTextEdit;
class Store;

// "核对": the sold row the seller highlights, set beside the purchase it matched, in the text
// _CheckText: receiver, mobile and address with the characters in which they differ marked, the
// purchase's own number, account, company and waybill, the waybill check's verdict, why the row
// was held and the match confidence. Every text is the orders' own and is written as plain
// text: nothing in an address is ever read as markup.
class CheckPane : public QFrame
{
    Q_OBJECT

public:
    CheckPane(Store &store, QWidget *parent = nullptr);

    void setCourierRules(CourierRules rules) { m_rules = std::move(rules); }
    // Shows the check of `row`; nothing chosen when null.
    void showRow(const OrderRow *row);

    [[nodiscard]] const OrderCheck &check() const { return m_check; }
    [[nodiscard]] QTextEdit *text() const { return m_text; }

private:
    void write();

    Store &m_store;
    CourierRules m_rules;
    QTextEdit *m_text;
    OrderCheck m_check;
    bool m_shows = false; // a row is chosen
};
