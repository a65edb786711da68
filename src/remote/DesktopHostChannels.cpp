#include "remote/DesktopHostChannels.h"

#include "remote/QtClipboardHostHandler.h"
#include "remote/X11Display.h"
#include "remote/X11InputInjector.h"
#include "remote/X11RemoteHostHandler.h"
#include "remote/X11ScreenSource.h"

#include <QGuiApplication>

namespace DesktopHostChannels {

HostMethodChannel::Handler x11RemoteHandler(const QString &displayName)
{
    const QString name = displayName.isEmpty() ? X11Display::defaultName() : displayName;
    const QList<RdScreen> screens = X11ScreenSource(name).screens();
    if (screens.isEmpty()) {
        return {};
    }
    std::shared_ptr<X11InputInjector> injector = X11InputInjector::open(name, screens.first().geometry);
    if (!injector) {
        return {};
    }
    return X11RemoteHostHandler(injector);
}

std::shared_ptr<HostMethodChannel> remote()
{
    static const auto channel = std::make_shared<HostMethodChannel>(remoteName, x11RemoteHandler(QString()));
    return channel;
}

std::shared_ptr<HostMethodChannel> clipboard()
{
    static const auto channel = std::make_shared<HostMethodChannel>(
        clipboardName,
        qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QtClipboardHostHandler()
                                                                      : HostMethodChannel::Handler());
    return channel;
}

} // namespace DesktopHostChannels
