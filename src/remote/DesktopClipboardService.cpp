#include "remote/DesktopClipboardService.h"

#include "platform/FormatException.h"
#include "remote/DesktopHostChannels.h"
#include "remote/HostMethodChannel.h"

namespace {

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

[[noreturn]] void unexpected(const QString &method)
{
    throw FormatException(QStringLiteral("Unexpected reply of the clipboard host code to ") + method);
}

} // namespace

DesktopClipboardService &DesktopClipboardService::instance()
{
    static DesktopClipboardService service(DesktopHostChannels::clipboard());
    return service;
}

DesktopClipboardService::DesktopClipboardService(std::shared_ptr<HostMethodChannel> channel)
    : _channel(std::move(channel))
{}

QCoro::Task<std::optional<QVariant>> DesktopClipboardService::_call(QString method, QVariant argument)
{
    try {
        co_return co_await _channel->invoke(method, argument);
    } catch (const HostChannelMissingException &) {
    } catch (const HostMethodException &) {}
    co_return std::nullopt;
}

QCoro::Task<bool> DesktopClipboardService::_set(QString method, QVariant argument)
{
    const auto reply = co_await _call(method, argument);
    if (!reply || isNull(*reply)) {
        co_return false;
    }
    if (reply->typeId() != QMetaType::Bool) {
        unexpected(method);
    }
    co_return reply->toBool();
}

QCoro::Task<QStringList> DesktopClipboardService::getClipboardFilePaths()
{
    const QString method = QStringLiteral("getClipboardFilePaths");
    const QVariant none;
    const auto reply = co_await _call(method, none);
    QStringList paths;
    if (!reply || isNull(*reply)) {
        co_return paths;
    }
    if (reply->typeId() != QMetaType::QVariantList && reply->typeId() != QMetaType::QStringList) {
        unexpected(method);
    }
    for (const QVariant &item : reply->toList()) {
        if (item.typeId() == QMetaType::QString) {
            paths.append(item.toString());
        }
    }
    co_return paths;
}

QCoro::Task<bool> DesktopClipboardService::setClipboardFilePaths(QStringList paths)
{
    if (paths.isEmpty()) {
        co_return false;
    }
    // Arguments as locals: GCC 12 destroys a temporary inside a co_await expression twice.
    const QString method = QStringLiteral("setClipboardFilePaths");
    const QVariant argument(paths);
    co_return co_await _set(method, argument);
}

QCoro::Task<std::optional<QByteArray>> DesktopClipboardService::getClipboardImagePng()
{
    const QString method = QStringLiteral("getClipboardImagePng");
    const QVariant none;
    const auto reply = co_await _call(method, none);
    if (!reply || isNull(*reply)) {
        co_return std::nullopt;
    }
    if (reply->typeId() != QMetaType::QByteArray) {
        unexpected(method);
    }
    const QByteArray png = reply->toByteArray();
    co_return png.isEmpty() ? std::nullopt : std::optional(png);
}

QCoro::Task<bool> DesktopClipboardService::setClipboardImagePng(QByteArray png)
{
    if (png.isEmpty()) {
        co_return false;
    }
    const QString method = QStringLiteral("setClipboardImagePng");
    const QVariant argument(png);
    co_return co_await _set(method, argument);
}
