#pragma once

#include "download/trackwalk.h"
#include "shipping/parcelwatch.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class MarketplaceLogin;
class ParcelWatchWindow;
class ProgressPanel;
class Store;
class WebBrowser;
struct LoginContext;

// The main window's parcel tracks: the bought refresh after a bought download and by "刷新物流",
// and the watch after the post with its window, its timer and its tray notices. Reads in the
// detail browser, whose session is the account signed in. Notices go to the tray icon of
// `windowParent` (RzTrayIcon) when it shows.
class ParcelTracking : public QObject
{
    Q_OBJECT

public:
    // How often the timer asks the watch whether a read is due.
    static constexpr int pollIntervalMs = 60 * 1000;

    ParcelTracking(Store &store, WebBrowser &browser, ProgressPanel &panel,
                   const LoginContext &login, const MarketplaceLogin &marketplaceLogin,
                   const QString &tradeHost, QWidget *windowParent);
    ~ParcelTracking() override;

    // The tracks of the buy account's shipped purchases; `quiet` after a download.
    void refreshBoughtTracks(bool quiet);
    // Opens (or raises) the window "物流跟踪" with the rows as stored; returns it.
    ParcelWatchWindow *showWatchWindow();
    // Reads the watch's tracks now under the sell account; says why the reading stopped early.
    void readWatchNow();

    [[nodiscard]] ParcelWatch &watch() { return m_watch; }
    [[nodiscard]] TrackWalk &walk() { return m_walk; }

private:
    void showNotice(const QString &title, const QString &text);

    ProgressPanel &m_panel;
    const LoginContext &m_login;
    QWidget *m_windowParent;
    TrackWalk m_walk;
    BoughtTrackRefresh m_bought;
    ParcelWatch m_watch;
    QTimer m_pollTimer;
    bool m_boughtSignedIn = false;
    bool m_soldSignedIn = false;
    QPointer<ParcelWatchWindow> m_window;
};
