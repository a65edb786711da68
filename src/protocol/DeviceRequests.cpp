#include "protocol/DeviceRequests.h"

#include "protocol/TlvValue.h"

QCoro::Task<QList<OwnDeviceInfo>> DeviceRequests::listMyDevices()
{
    QList<TlvField> noFields;
    const TlvMap reply = co_await _client.request(listMyDevicesFrame, std::move(noFields));
    co_return OwnDeviceInfo::listFromTlv(reply, 2);
}

QCoro::Task<bool> DeviceRequests::revokeDevice(QString deviceId)
{
    QList<TlvField> fields{{2, TlvValue::uuidToBytes(deviceId)}};
    const TlvMap reply = co_await _client.request(revokeDeviceFrame, std::move(fields));
    co_return reply.optional(2, TlvValue::readFlag).value_or(false);
}

QCoro::Task<QList<UserDeviceInfo>> DeviceRequests::listUserDevices(qint64 uin)
{
    QList<TlvField> fields{{2, TlvValue::uint64(quint64(uin))}};
    const TlvMap reply = co_await _client.request(listUserDevicesFrame, std::move(fields));
    co_return UserDeviceInfo::listFromTlv(reply, 3);
}
