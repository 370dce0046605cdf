#pragma once

#include <QList>
#include <QString>

// One row of the courier table a new database starts with. `buttonId` is the code of the
// courier's own block on the marketplace's consign page, or "OTHER" for a courier chosen in the
// page's list of other couriers by its option value `companyId`.
struct StarterCourier
{
    QString companyId;
    QString companyName;
    QString buttonId;
};

[[nodiscard]] QList<StarterCourier> StarterCouriers();
