#include "protocol/UserDeviceInfo.h"

#include "protocol/TlvValue.h"

UserDeviceInfo UserDeviceInfo::fromTlv(const TlvMap &fields)
{
    return UserDeviceInfo{fields.required(1, TlvValue::bytesToUuid)};
}

QList<UserDeviceInfo> UserDeviceInfo::listFromTlv(const TlvMap &fields, quint16 tag)
{
    QList<UserDeviceInfo> devices;
    if (const auto value = fields.value(tag)) {
        for (const auto item : TlvValue::parseEmbeddedList(*value)) {
            devices.append(fromTlv(fields.nested(item)));
        }
    }
    return devices;
}
