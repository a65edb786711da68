#include "net/PublicAddressCheck.h"

#include <QHostAddress>

#include <algorithm>

namespace {

bool isPublicIpv4(quint32 ip)
{
    const quint32 a = ip >> 24;
    const quint32 b = (ip >> 16) & 0xFF;
    if (a == 0 || a == 10 || a == 127) {
        return false;
    }
    if ((a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)) {
        return false;
    }
    if ((a == 100 && b >= 64 && b <= 127) || (a == 198 && (b == 18 || b == 19))) {
        return false;
    }
    return a < 224;
}

quint32 ipv4At(const Q_IPV6ADDR &bytes, int offset)
{
    return (quint32(bytes[offset]) << 24) | (quint32(bytes[offset + 1]) << 16) | (quint32(bytes[offset + 2]) << 8)
        | quint32(bytes[offset + 3]);
}

bool startsWith(const Q_IPV6ADDR &bytes, std::initializer_list<quint8> prefix)
{
    return std::equal(prefix.begin(), prefix.end(), bytes.c);
}

bool isPublicIpv6(const Q_IPV6ADDR &bytes)
{
    const quint8 first = bytes[0];
    const quint8 second = bytes[1];

    // ::/96 holds the unspecified and loopback addresses and the IPv4-compatible form;
    // ::ffff:0:0/96 is the IPv4-mapped form.
    if (startsWith(bytes, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) {
        const quint32 embedded = ipv4At(bytes, 12);
        return embedded > 1 && isPublicIpv4(embedded);
    }
    if (startsWith(bytes, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF})) {
        return isPublicIpv4(ipv4At(bytes, 12));
    }
    // NAT64: the well-known prefix 64:ff9b::/96 carries the IPv4 address at its end; the
    // local-use prefix 64:ff9b:1::/48 only ever leads into a private network.
    if (startsWith(bytes, {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0})) {
        return isPublicIpv4(ipv4At(bytes, 12));
    }
    if (startsWith(bytes, {0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01})) {
        return false;
    }
    // 6to4: 2002:AABB:CCDD::/48 tunnels to the IPv4 address AA.BB.CC.DD.
    if (first == 0x20 && second == 0x02) {
        return isPublicIpv4(ipv4At(bytes, 2));
    }

    if (first == 0xFE && second >= 0x80) { // fe80::/10 link-local and fec0::/10 site-local
        return false;
    }
    if (first == 0xFC || first == 0xFD || first == 0xFF) { // fc00::/7 unique local, ff00::/8 multicast
        return false;
    }
    return true;
}

} // namespace

bool PublicAddressCheck::isPublicInternetAddress(const QHostAddress &address)
{
    if (address.isNull() || address.isLoopback()) {
        return false;
    }
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        return isPublicIpv4(address.toIPv4Address());
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        return isPublicIpv6(address.toIPv6Address());
    }
    return false;
}
