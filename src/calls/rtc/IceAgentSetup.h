#pragma once

#include <QHostAddress>

typedef struct _GstElement GstElement;
typedef struct _GObject GObject;

// What the ICE agent of a webrtcbin needs before it gathers: every usable address of this machine
// named, loopback included (libnice leaves loopback out unless told, and once told of any address it
// uses only those), and no UPnP port mapping, whose discovery multicasts to the local network and
// maps ports on its router for every connection.
namespace IceAgentSetup {

void prepare(GstElement *webrtcbin);

// Whether candidates are gathered on this address of an interface that is up and running. IPv6
// link-local addresses are left out (a candidate cannot carry their scope); IPv4 link-local ones
// (169.254/16) are kept: machines on a network without a DHCP server have nothing else to reach
// each other by.
bool gathersOn(const QHostAddress &address);

// The libnice agent behind a webrtcbin (its ICE object's "agent"), with a reference that is the
// caller's; none when the ICE implementation is not libnice's.
GObject *niceAgent(GstElement *webrtcbin);

} // namespace IceAgentSetup
