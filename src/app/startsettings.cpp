#include "app/startsettings.h"

#include "store/parameters.h"

namespace {
int wholeNumberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}
} // namespace

int StartSettings::readDaysBack(StoreQuery &query, int key)
{
    return wholeNumberOr(GetParameter(query, key), defaultDaysBack);
}

StartSettings StartSettings::read(StoreQuery &query)
{
    StartSettings settings;
    settings.boughtDaysBack = readDaysBack(query, BoughtDaysBackParameter);
    settings.soldDaysBack = readDaysBack(query, SoldDaysBackParameter);
    const int mode = wholeNumberOr(GetParameter(query, AssociationModeParameter), 0);
    settings.associationMode =
        mode >= 0 && mode < associationModeCount ? AssociationMode(mode) : NoAssociation;
    settings.ignoreShippingErrors =
        GetParameter(query, IgnoreShippingErrorsParameter) != QLatin1String("0");
    return settings;
}
