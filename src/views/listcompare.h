#pragma once

#include "orders/orderrow.h"

#include <QString>

// One cell's text prepared for comparing: short decimal texts (amounts, counts) also carry their
// value rounded to an integer and zero-filled to ten digits, so that they compare by value.
struct ListSortKey
{
    QString text;
    QString paddedNumber; // set only for a short decimal text
    bool isShortDecimal = false;

    [[nodiscard]] static ListSortKey fromText(const QString &text);
};

// Negative, zero or positive; ascending order. Two short decimals compare by their padded values,
// anything else by text with ASCII letters folded.
[[nodiscard]] int CompareSortKeys(const ListSortKey &a, const ListSortKey &b);

// The text a list column shows for a row: the caption for column 0, the matched purchase for the
// column after the sub-items and the match confidence for the one after it, else sub-item
// column - 1.
[[nodiscard]] QString ListColumnText(const OrderRow &row, int column);

// The comparison a column sort uses: ascending when `ascending`, else reversed.
[[nodiscard]] int CompareListItems(const OrderRow &a, const OrderRow &b, int column,
                                   bool ascending);
