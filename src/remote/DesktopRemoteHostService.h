#pragma once

#include <QCoroTask>

#include <memory>

class HostMethodChannel;

// The host companion input of the host code's remote channel ("talvo.desktop_remote/methods").
// Event loop thread only.
class DesktopRemoteHostService
{
public:
    // The process's own, over the process's remote channel; made when first used.
    static DesktopRemoteHostService &instance();

    explicit DesktopRemoteHostService(std::shared_ptr<HostMethodChannel> channel);

    // Waits for the host code; a missing channel or a failure of the host code is ignored.
    QCoro::Task<> setCompanionInputEnabled(bool enabled);

private:
    std::shared_ptr<HostMethodChannel> _channel;
};
