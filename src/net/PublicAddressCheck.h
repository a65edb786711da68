#pragma once

class QHostAddress;

// Whether an IP address belongs to the public internet: not loopback, private, link-local,
// carrier-grade NAT, benchmarking, multicast or reserved. IPv6 forms that carry an IPv4 address
// (IPv4-mapped and -compatible, NAT64, 6to4) are judged by that IPv4 address.
class PublicAddressCheck
{
public:
    static bool isPublicInternetAddress(const QHostAddress &address);
};
