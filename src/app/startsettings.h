#pragma once

#include "views/refreshstatement.h"

#include <QDate>

class StoreQuery;

// The settings the main window applies when it is first shown: each pane's default date range,
// the association mode and the ignore-shipping-errors box.
struct StartSettings
{
    static constexpr int defaultDaysBack = 7;
    static constexpr int associationModeCount = AssociationModeCount;

    int boughtDaysBack = defaultDaysBack;
    int soldDaysBack = defaultDaysBack;
    AssociationMode associationMode = NoAssociation;
    bool ignoreShippingErrors = false;

    // Reads settings 40, 50, 0 and 30. A day count or mode that is not a whole number (an empty
    // or missing row included), or a mode outside 0 to 5, gives the window's default instead of
    // stopping the program.
    [[nodiscard]] static StartSettings read(StoreQuery &query);

    // Setting `key` as a whole number of days back; the default when it is not one.
    [[nodiscard]] static int readDaysBack(StoreQuery &query, int key);

    // The first day of a range that ends `today` and reaches `daysBack` days back.
    [[nodiscard]] static QDate rangeStart(const QDate &today, int daysBack)
    {
        return today.addDays(-daysBack);
    }
};
