#pragma once

#include "store/store.h"

#include <QString>
#include <QStringList>

// Where the two engines need different statement text. Everything else is written once: the
// server store defines getdate() and instr() as SQLite has them, and both take RETURNING.
struct SqlDialect
{
    // The type of a key column the engine numbers by itself.
    QString autoKey;
    // The condition that `column` holds a date-time in the one stored form (or null); %1 is the
    // column.
    QString dateTimeCheck;
    // A text column's type with the collation that compares the stored forms byte by byte, so
    // that between and order by treat date-times as the text they are.
    QString bytewiseText;
    // Holds back every other program's claim of a shipment until this transaction ends. SQLite
    // needs none: a write transaction there already holds the whole file.
    QString lockShipmentClaims;
};

[[nodiscard]] const SqlDialect &DialectOf(StoreBackend backend);

// The column definition of a date-time column `name`.
[[nodiscard]] QString DateTimeColumn(StoreBackend backend, const QString &name);
