#include "platform/DisplayWakeLock.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService, method);
}

bool screenSaverPresent()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(screenSaverService).value();
}

class NoDisplayWakeLock final : public DisplayWakeLock
{
public:
    void setOn(bool) override {}
};

} // namespace

std::shared_ptr<DisplayWakeLock> DisplayWakeLock::forDesktop()
{
    if (screenSaverPresent()) {
        return std::make_shared<ScreenSaverWakeLock>();
    }
    return std::make_shared<NoDisplayWakeLock>();
}

ScreenSaverWakeLock::~ScreenSaverWakeLock()
{
    if (_cookie) {
        _release(*_cookie);
    }
}

void ScreenSaverWakeLock::setOn(bool on)
{
    _wanted = on;
    _apply();
}

void ScreenSaverWakeLock::_apply()
{
    if (_asking) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!_wanted && _cookie) {
        _release(*std::exchange(_cookie, std::nullopt));
        return;
    }
    if (!_wanted || _cookie) {
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Talvo") << QStringLiteral("Video call");
    _asking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [weak = weak_from_this(), watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<quint32> reply = *watcher;
        const auto self = weak.lock();
        if (!self) {
            if (!reply.isError()) {
                _release(reply.value());
            }
            return;
        }
        self->_asking = false;
        if (reply.isError()) {
            qCWarning(logCall).noquote() << logLine(QStringLiteral("Failed to sync video-call wakelock"),
                                                    {{QStringLiteral("error"), reply.error().message()}});
            return;
        }
        self->_cookie = reply.value();
        self->_apply();
    });
}

void ScreenSaverWakeLock::_release(quint32 cookie)
{
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}
