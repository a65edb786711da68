#pragma once

#include "protocol/DeviceMessages.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

class AppShellViewModel;

// The account's own devices as the linked devices page needs them: list, revoke, approve a new
// one's link code. Each operation throws what failed.
class OwnDevices
{
public:
    virtual ~OwnDevices() = default;
    virtual QCoro::Task<QList<OwnDeviceInfo>> listMyDevices() = 0;
    // Whether the server confirmed the revocation.
    virtual QCoro::Task<bool> revokeDevice(QString deviceId) = 0;
    virtual QCoro::Task<> approveLinkCode(QString typedCode) = 0;
};

// Through the shell: listing and revoking through its running chat service (in the one request
// queue, reconnecting like every other request), approval through the shell itself, which keeps
// the login the approval leaves.
class ShellOwnDevices final : public OwnDevices
{
public:
    explicit ShellOwnDevices(AppShellViewModel *shell) : _shell(shell) {}

    QCoro::Task<QList<OwnDeviceInfo>> listMyDevices() override;
    QCoro::Task<bool> revokeDevice(QString deviceId) override;
    QCoro::Task<> approveLinkCode(QString typedCode) override;

private:
    QPointer<AppShellViewModel> _shell;
};
