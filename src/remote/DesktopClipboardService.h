#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

class HostMethodChannel;

// File lists and PNG images on the system clipboard, through the host code's clipboard channel
// ("talvo.desktop_clipboard/methods"). A missing channel or a failure of the host code gives the
// neutral result (an empty list, none, false); a reply of an unexpected kind fails with
// FormatException. Event loop thread only.
class DesktopClipboardService
{
public:
    // The process's own, over the process's clipboard channel; made when first used.
    static DesktopClipboardService &instance();

    explicit DesktopClipboardService(std::shared_ptr<HostMethodChannel> channel);

    // The text items of the host's list, in its order.
    QCoro::Task<QStringList> getClipboardFilePaths();
    // False at once for an empty list.
    QCoro::Task<bool> setClipboardFilePaths(QStringList paths);
    // None for no image or an empty one.
    QCoro::Task<std::optional<QByteArray>> getClipboardImagePng();
    // False at once for empty bytes.
    QCoro::Task<bool> setClipboardImagePng(QByteArray png);

private:
    // The host's answer, or none on a missing channel or a host failure.
    QCoro::Task<std::optional<QVariant>> _call(QString method, QVariant argument);
    QCoro::Task<bool> _set(QString method, QVariant argument);

    std::shared_ptr<HostMethodChannel> _channel;
};
