#pragma once

#include "protocol/CallIceServer.h"

#include <QList>

// The ICE servers of a test's call or remote desktop session. A call given none would use the
// deployment's public STUN server, a look-up and packets off this machine; this one names a STUN
// server on the loopback where nobody answers, so the peers connect through their own addresses alone.
namespace TestIceServers {

inline QList<CallIceServer> loopbackOnly()
{
    return {{QStringLiteral("stun:127.0.0.1:9"), std::nullopt, std::nullopt}};
}

} // namespace TestIceServers
