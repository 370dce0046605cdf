#include "views/listcompare.h"

#include "textutil/textutil.h"

#include <cmath>

namespace {
constexpr qsizetype shortDecimalLimit = 10;

char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

int compareTextFolded(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t ca = foldAscii(a.at(i).unicode());
        const char16_t cb = foldAscii(b.at(i).unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
} // namespace

ListSortKey ListSortKey::fromText(const QString &text)
{
    ListSortKey key{text, {}, false};
    if (text.size() < shortDecimalLimit && IsDecimalText(text)) {
        // Fewer than ten characters, so the value fits an int; halves round to even.
        const double rounded = std::nearbyint(text.toDouble());
        key.paddedNumber =
            QStringLiteral("%1").arg(static_cast<qlonglong>(rounded), 10, 10, QLatin1Char('0'));
        key.isShortDecimal = true;
    }
    return key;
}

int CompareSortKeys(const ListSortKey &a, const ListSortKey &b)
{
    if (a.isShortDecimal && b.isShortDecimal)
        return compareTextFolded(a.paddedNumber, b.paddedNumber);
    return compareTextFolded(a.text, b.text);
}

QString ListColumnText(const OrderRow &row, int column)
{
    if (column == 0)
        return row.caption;
    // The columns after the sub-items show the matched purchase, the time left to ship (which
    // sorts as the deal time it counts from) and the match confidence.
    if (column == OrderRow::SubItemCount)
        return PurchaseText(row);
    if (column == OrderRow::SubItemCount + 1)
        return row.subItem(OrderRow::DealTime);
    if (column == OrderRow::SubItemCount + 2)
        return row.matchConfidence;
    return row.subItem(column - 1);
}

int CompareListItems(const OrderRow &a, const OrderRow &b, int column, bool ascending)
{
    const int result = CompareSortKeys(ListSortKey::fromText(ListColumnText(a, column)),
                                       ListSortKey::fromText(ListColumnText(b, column)));
    return ascending ? result : -result;
}
