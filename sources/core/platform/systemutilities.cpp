#include "systemutilities.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {
constexpr const char *SCREEN_SAVER_SERVICE = "org.freedesktop.ScreenSaver";
constexpr const char *SCREEN_SAVER_PATH = "/org/freedesktop/ScreenSaver";
constexpr const char *SCREEN_SAVER_INTERFACE = "org.freedesktop.ScreenSaver";
}

void SystemUtilities::preventSleep()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qWarning() << "Idle-sleep prevention unavailable: no desktop session bus";
        return;
    }
    // Asked asynchronously: a session bus that is slow to answer must not hold
    // up the start-up. The cookie is never returned, so the inhibition holds
    // for as long as this process keeps its bus connection.
    QDBusMessage call = QDBusMessage::createMethodCall(SCREEN_SAVER_SERVICE, SCREEN_SAVER_PATH,
                                                       SCREEN_SAVER_INTERFACE, QStringLiteral("Inhibit"));
    call << QStringLiteral("Quorvane") << QStringLiteral("Quorvane application is running");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *finished) {
        QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            qWarning() << "Idle-sleep prevention unavailable:" << reply.error().message();
        else
            qWarning() << "Idle sleep is inhibited for this session";
        finished->deleteLater();
    });
}
