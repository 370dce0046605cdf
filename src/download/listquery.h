#pragma once

#include <QDate>
#include <QString>

// The order list requests: the bought list is a GET whose query carries the filter, the sold list a
// form POST. `pageIndex` is 0-based; the marketplace's page number is pageIndex + 1.
struct ListFilter
{
    QDate begin;
    QDate end;
    QString statusToken; // the trade state's query token, "ALL" for several states
};

struct ListRequest
{
    QString url;
    QString formBody; // empty for a GET

    [[nodiscard]] bool isPost() const { return !formBody.isEmpty(); }
};

// `tradeHost` is the trade origin ("http://host[:port]").
[[nodiscard]] ListRequest BoughtListRequest(const QString &tradeHost, const ListFilter &filter,
                                            int pageIndex);
[[nodiscard]] ListRequest SoldListRequest(const QString &tradeHost, const QString &sellerNumber,
                                          const ListFilter &filter, int pageIndex);
