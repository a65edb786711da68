#pragma once

typedef struct _GstElement GstElement;
typedef struct _GObject GObject;

// What the ICE agent of a webrtcbin needs before it gathers: every usable address of this machine
// named, loopback included (libnice leaves loopback out unless told, and once told of any address it
// uses only those), and no UPnP port mapping, whose discovery multicasts to the local network and
// maps ports on its router for every connection.
namespace IceAgentSetup {

void prepare(GstElement *webrtcbin);

// The libnice agent behind a webrtcbin (its ICE object's "agent"), with a reference that is the
// caller's; none when the ICE implementation is not libnice's.
GObject *niceAgent(GstElement *webrtcbin);

} // namespace IceAgentSetup
