#include "remote/HostMethodChannel.h"

HostMethodChannel::HostMethodChannel(QString name, Handler handler)
    : _name(std::move(name)), _handler(std::move(handler))
{}

QCoro::Task<QVariant> HostMethodChannel::invoke(QString method, QVariant argument) const
{
    if (!_handler) {
        notImplemented(_name, method);
    }
    // A copy: the handler may be replaced while it runs.
    const Handler handler = _handler;
    co_return handler(method, argument);
}

void HostMethodChannel::notImplemented(const QString &channel, const QString &method)
{
    throw HostChannelMissingException(QStringLiteral("No implementation found for method ") + method
                                      + QStringLiteral(" on channel ") + channel);
}
