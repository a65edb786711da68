#include "remote/DesktopRemoteHostService.h"

#include "remote/DesktopHostChannels.h"
#include "remote/HostMethodChannel.h"

#include <QVariantMap>

DesktopRemoteHostService &DesktopRemoteHostService::instance()
{
    static DesktopRemoteHostService service(DesktopHostChannels::remote());
    return service;
}

DesktopRemoteHostService::DesktopRemoteHostService(std::shared_ptr<HostMethodChannel> channel)
    : _channel(std::move(channel))
{}

QCoro::Task<> DesktopRemoteHostService::setCompanionInputEnabled(bool enabled)
{
    // Arguments as locals: GCC 12 refuses a braced list inside a co_await expression and destroys
    // a temporary there twice.
    const QString method = QStringLiteral("configureHostCompanionInput");
    const QVariant argument = QVariantMap{{QStringLiteral("enabled"), enabled}};
    try {
        co_await _channel->invoke(method, argument);
    } catch (const HostChannelMissingException &) {
    } catch (const HostMethodException &) {}
}
