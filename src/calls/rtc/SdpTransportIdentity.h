#pragma once

#include <QString>

// The ICE credentials and DTLS fingerprint of a session description: another value in a later
// offer means the other side built a new peer connection (webrtcbin cannot restart ICE on a live one).
struct SdpTransportIdentity
{
    QString iceUfrag;
    QString icePwd;
    QString fingerprint;

    // The first of each attribute in the text, session or media level.
    static SdpTransportIdentity fromSdp(const QString &sdp);

    friend bool operator==(const SdpTransportIdentity &, const SdpTransportIdentity &) = default;
};
