#include "protocol/DeviceMessages.h"

#include "protocol/TlvValue.h"

OwnDeviceInfo OwnDeviceInfo::fromTlv(const TlvMap &fields)
{
    OwnDeviceInfo d;
    d.deviceId = fields.required(1, TlvValue::bytesToUuid);
    d.name = fields.optional(2, TlvValue::readString).value_or(QString());
    d.platform = fields.optional(3, TlvValue::readString).value_or(QString());
    fields.optional(4, TlvValue::readTime); // last seen: checked, not kept
    d.isCurrent = fields.optional(5, TlvValue::readFlag).value_or(false);
    return d;
}

QList<OwnDeviceInfo> OwnDeviceInfo::listFromTlv(const TlvMap &fields, quint16 tag)
{
    QList<OwnDeviceInfo> devices;
    if (const auto value = fields.value(tag)) {
        for (const auto item : TlvValue::parseEmbeddedList(*value)) {
            devices.append(fromTlv(fields.nested(item)));
        }
    }
    return devices;
}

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
