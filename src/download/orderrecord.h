#pragma once

#include <QString>

// One order as cut out of its detail page: the values of one row of TB_Order_Source (bought) or
// TB_Order_Object (sold), in the tables' column order. All but `doctype` stay texts until the row
// is written; `trade_status` holds the page's status text, which becomes its code on storing.
struct OrderRecord
{
    int doctype = 0; // 0 marketplace layout, 1 mall layout
    QString nick;    // the buyer
    QString trade_status;
    QString bizOrderId;
    QString dealtime;
    QString real_price; // post fee included
    QString post_fee;
    QString consign_time;
    QString logistics_type;
    QString logistics_company;
    QString logistics_id;
    QString addr;
    QString seller_nick;
    QString receiver_name;
    QString receiver_mobile;
    QString receiver_phone;

    friend bool operator==(const OrderRecord &, const OrderRecord &) = default;
};
