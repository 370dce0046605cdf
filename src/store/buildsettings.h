#pragma once

#include "store/store.h"
#include "textutil/keymaterial.h"

#include <QString>

// The settings of one installation, kept in dorrik.ini beside the executables: where the
// marketplace, the tips service, the update server and the maker's pages live, and the key
// material. A copy of the program folder with its own dorrik.ini is a second installation, which
// is how the tests and the demo point every origin at the local marketplace simulator.
struct BuildSettings
{
    // Origins, "scheme://host[:port]" without a trailing slash: paths are appended to them.
    QString marketplaceLoginHost;
    QString marketplaceMemberHost;
    QString marketplaceTradeHost;
    QString mallTradeHost;
    QString marketplaceArchiveHost;
    QString marketplaceBuyerUnitHost;
    QString marketplaceLogisticsHost;
    QString updateServerHost;

    QString mallDomain;           // host suffix of the mall site, as on its detail pages
    QString soldListSellerNumber; // nine digits, sent with every sold-list request
    QString tipsServiceBase;      // decoded; a base address ending in "/"
    QString makerHomePage;
    QString onlineHelpPage;
    QString supportEmail;

    KeyMaterial::Parts keyParts;

    // storeBackend (sqlite, the default, or postgresql), storeConnection (a libpq connection
    // string, required for postgresql, which must not hold a password) and storeOperator.
    StoreLocation storeLocation;

    static constexpr auto fileName = "dorrik.ini";

    // Reads and checks every setting. Raises AppError naming the first setting that is missing or
    // malformed; nothing falls back to a built-in value.
    [[nodiscard]] static BuildSettings load(const QString &iniPath);
};
