#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// One ICE server entry of a peer connection's configuration: a STUN, TURN or TURNS address with
// the long-term credentials a TURN server wants.
struct RtcIceServer
{
    QString urls;
    std::optional<QString> username;
    std::optional<QString> credential;

    // {"urls", "username", "credential"}, absent values left out, empty ones kept.
    QVariantMap toMap() const;

    friend bool operator==(const RtcIceServer &, const RtcIceServer &) = default;
};

Q_DECLARE_METATYPE(RtcIceServer)
