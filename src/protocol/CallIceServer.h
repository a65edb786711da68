#pragma once

#include "protocol/TlvMap.h"

#include <QList>
#include <QString>

#include <optional>

// One ICE server for a call's media, as the server hands it out.
struct CallIceServer
{
    QString url;
    std::optional<QString> username;
    std::optional<QString> credential;

    static CallIceServer fromTlv(const TlvMap &fields);
    // The servers of an embedded list within the payload of `fields`, in server order.
    static QList<CallIceServer> listFromTlv(const TlvMap &fields, quint16 tag);

    friend bool operator==(const CallIceServer &, const CallIceServer &) = default;
};
