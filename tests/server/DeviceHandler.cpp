#include "server/DeviceHandler.h"

#include "protocol/DeviceRequests.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "server/RequestGuard.h"
#include "server/ServerConnection.h"
#include "server/ServerErrorCode.h"
#include "server/ServerStore.h"

namespace devserver {

QList<quint8> DeviceHandler::requestTypes() const
{
    return {DeviceRequests::listMyDevicesFrame, DeviceRequests::revokeDeviceFrame, DeviceRequests::listUserDevicesFrame};
}

void DeviceHandler::handle(ServerConnection &connection, const ProtocolFrame &frame)
{
    RequestGuard::run(connection, [&] {
        const TlvMap fields = tlvDecode(frame.payload);
        const auto me = RequestGuard::signedIn(connection, _store);
        if (!me) {
            return;
        }
        switch (frame.type) {
        case DeviceRequests::listMyDevicesFrame:
            _listMine(connection, *me);
            break;
        case DeviceRequests::revokeDeviceFrame:
            _revoke(connection, *me, fields);
            break;
        case DeviceRequests::listUserDevicesFrame:
            _listUsers(connection, fields);
            break;
        default:
            break;
        }
    });
}

void DeviceHandler::_listMine(ServerConnection &connection, const ServerIdentity &me)
{
    QList<QByteArray> items;
    for (const auto &device : _store.accounts().find(me.uin)->liveDevices()) {
        items.append(tlvEncode({{1, TlvValue::uuidToBytes(device.deviceId)},
                                {2, TlvValue::string(device.label)},
                                {3, TlvValue::string(device.platform)},
                                {4, TlvValue::int64(device.lastSeenMs)},
                                {5, TlvValue::flag(device.deviceId == me.deviceId)}}));
    }
    connection.sendFields(DeviceRequests::listMyDevicesFrame + 1, {{2, TlvValue::encodeEmbeddedList(items)}});
}

void DeviceHandler::_revoke(ServerConnection &connection, const ServerIdentity &me, const TlvMap &fields)
{
    const QString deviceId = fields.required(2, TlvValue::bytesToUuid);
    qint64 owner = 0;
    const ServerDevice *device = _store.accounts().findDevice(deviceId, &owner);
    if (!device || owner != me.uin) {
        RequestGuard::refuse(connection, ServerErrorCode::notFound, QStringLiteral("Device not found."));
        return;
    }
    const bool revoked = _store.accounts().revoke(me.uin, deviceId);
    connection.sendFields(DeviceRequests::revokeDeviceFrame + 1, {{2, TlvValue::flag(revoked)}});
    if (revoked) {
        // After the reply, so that a device revoking itself still learns the outcome.
        _store.prekeys().forget(deviceId);
        _store.connections().goodbyeDevice(deviceId, 3, QStringLiteral("Device revoked."));
    }
}

void DeviceHandler::_listUsers(ServerConnection &connection, const TlvMap &fields)
{
    const ServerAccount *account = _store.accounts().find(fields.required(2, TlvValue::readUint64));
    if (!account) {
        RequestGuard::refuse(connection, ServerErrorCode::userNotFound, QStringLiteral("User not found."));
        return;
    }
    QList<QByteArray> items;
    for (const auto &device : account->liveDevices()) {
        if (_store.prekeys().hasBundle(device.deviceId)) {
            items.append(tlvEncode({{1, TlvValue::uuidToBytes(device.deviceId)}}));
        }
    }
    connection.sendFields(DeviceRequests::listUserDevicesFrame + 1, {{3, TlvValue::encodeEmbeddedList(items)}});
}

} // namespace devserver
