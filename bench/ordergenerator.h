#pragma once

#include "store/ordertable.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class Store;

// One order row as the store writes it (store/ordertable.h).
using GeneratedOrder = OrderRowValues;

// Sold orders of one shop and the bought orders that supplied them, as a dropshipper collects
// over three months: 80% of the sold orders have one bought order to the same receiver, 10% two
// and 10% none, so both lists have the same length. Every association key (address, order
// number, receiver with mobile and phone) leads from a sold order to its own bought orders.
struct GeneratedOrders
{
    QList<GeneratedOrder> sold;
    QList<GeneratedOrder> bought;
    QString sellerAccount;
    QString firstDay; // "yyyy-mm-dd" of the earliest order
    QString lastDay;
};

// The orders of the 90 days up to `end` (by default the end of 31 March 2024).
[[nodiscard]] GeneratedOrders GenerateOrders(int soldCount, const QDateTime &end = {});

// Stores the orders in one transaction, the indexes of millions of rows held in the page cache
// while they are written, as fast as it goes; the store keeps its own cache afterwards. The rows
// go in without their match keys, as in a file of the version before them.
void StoreGeneratedOrders(Store &store, const GeneratedOrders &orders);

// The statement lines that store `order` into `table` with its values written in, one clause or
// value per line: the columns of OrderColumns, without the match keys (the rows of a file made
// before them).
[[nodiscard]] QStringList InsertStatementLines(const QString &table, const GeneratedOrder &order);

// A row's values by column name, for the sqlite3 shell, which can write no null.
using ColumnValues = QHash<QString, QString>;

// Every column of an order table for `order` stored as row `uniqid`, the match keys included.
[[nodiscard]] ColumnValues OrderColumnValues(qint64 uniqid, const GeneratedOrder &order);
