#pragma once

#include <QString>

class StoreQuery;

// Keys of the settings rows of `_parameter`; every value is held as text.
enum ParameterKey : int {
    AssociationModeParameter = 0,       // "0" to "4"
    LastBuyAccountParameter = 10,       // member name as shown in the account box
    LastSellAccountParameter = 20,      // as for 10
    IgnoreShippingErrorsParameter = 30, // "0" unchecked, anything else checked
    BoughtDaysBackParameter = 40,       // whole number of days, 0 to 30
    SoldDaysBackParameter = 50,         // as for 40
    // A known text enciphered with the installation's key (see InstallationKey); no row in a
    // store whose passwords are still enciphered with the shipped key parts.
    InstallationKeyCheckParameter = 60,
    // "揽收后再发货": "1" holds sold rows whose parcel shows no pickup scan; "0" (the default) not.
    PickupGateParameter = 70,
    // The day's run ("一键发货"), each row added when first written (PutParameter): "定时一键发货"
    // "1" on, "0" (the default) off; its times of day as "HH:mm" separated by commas; a timed
    // run's caps, in orders ("50") and in yuan ("5000"); how many failed posts one run lets pass
    // ("3"); and the last minute the program looked at the clock, as "yyyy-MM-dd HH:mm", by which
    // the times missed while it was closed are found.
    DayScheduleParameter = 80,
    DayTimesParameter = 81,
    DayMaxOrdersParameter = 82,
    DayMaxAmountParameter = 83,
    DayFailureLimitParameter = 84,
    DayLastTimedParameter = 85,
    // "承诺发货时限": the hours a paid order has to ship in, "48" by default; added as above.
    ShipDeadlineHoursParameter = 90,
};

// The value of setting `key` on `query`, without the characters of code 0 to 32 at both ends;
// the empty text when there is no such row. The query is left open.
[[nodiscard]] QString GetParameter(StoreQuery &query, int key);

// Writes setting `key`; when there is no such row nothing changes and nothing is reported.
void SetParameter(StoreQuery &query, int key, const QString &value);

// Adds the row of setting `key`, which must not be there yet.
void AddParameter(StoreQuery &query, int key, const QString &value);

// Writes setting `key`, adding its row when there is none (a setting newer than the store).
void PutParameter(StoreQuery &query, int key, const QString &value);
