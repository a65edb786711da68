#pragma once

#include "protocol/TlvMap.h"

#include <QList>
#include <QString>

// One device of the user's own account, as the linked-devices list shows it.
struct OwnDeviceInfo
{
    QString deviceId;
    QString name;           // empty when the server gave none
    QString platform;       // empty when the server gave none
    bool isCurrent = false; // the device that asked

    static OwnDeviceInfo fromTlv(const TlvMap &fields);
    // The devices of the embedded list under `tag`, in server order; none when the tag is absent.
    static QList<OwnDeviceInfo> listFromTlv(const TlvMap &fields, quint16 tag);

    friend bool operator==(const OwnDeviceInfo &, const OwnDeviceInfo &) = default;
};

// One device of some user that end-to-end messages to that user must reach.
struct UserDeviceInfo
{
    QString deviceId;

    static UserDeviceInfo fromTlv(const TlvMap &fields);
    // The devices of the embedded list under `tag`, in server order; none when the tag is absent.
    static QList<UserDeviceInfo> listFromTlv(const TlvMap &fields, quint16 tag);

    friend bool operator==(const UserDeviceInfo &, const UserDeviceInfo &) = default;
};
