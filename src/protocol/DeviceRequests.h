#pragma once

#include "protocol/DeviceMessages.h"
#include "protocol/TalvoProtocolClient.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The devices of the signed-in account and of other users. A thin view of one open client; run
// one request at a time per connection. A request uses the view only until it has sent, so the
// view may be a temporary.
class DeviceRequests
{
public:
    static constexpr quint8 listMyDevicesFrame = 26;   // reply 27
    static constexpr quint8 revokeDeviceFrame = 28;    // reply 29
    static constexpr quint8 listUserDevicesFrame = 82; // reply 83

    explicit DeviceRequests(TalvoProtocolClient &client) : _client(client) {}

    // The account's devices in the server's order.
    QCoro::Task<QList<OwnDeviceInfo>> listMyDevices();
    // Whether the server reports the device revoked. A device id that is not a UUID fails with
    // "Invalid UUID string." before anything is sent.
    QCoro::Task<bool> revokeDevice(QString deviceId);
    // The devices of a user that end-to-end messages must reach, in the server's order.
    QCoro::Task<QList<UserDeviceInfo>> listUserDevices(qint64 uin);

private:
    TalvoProtocolClient &_client;
};
