/*
 * Prepares a webrtcbin's ICE object before gathering: names the local addresses it may use, then
 * switches UPnP off on the libnice agent behind it. The agent is reached through two property
 * reads, webrtcbin's "ice-agent" and that object's "agent", and each read hands out a reference
 * that has to be given back.
 */
#include "calls/rtc/IceAgentSetup.h"

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

bool hasProperty(gpointer object, const char *name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

// The agent's UPnP switch is a property of its own.
void turnUpnpOff(GstElement *webrtcbin)
{
    GObject *agent = IceAgentSetup::niceAgent(webrtcbin);
    if (!agent) {
        return;
    }
    // Setting a property that the class does not have makes GLib log a warning, so it is looked up
    // first.
    if (hasProperty(agent, "upnp")) {
        g_object_set(agent, "upnp", FALSE, nullptr);
    }
    g_object_unref(agent);
}

} // namespace

void IceAgentSetup::prepare(GstElement *webrtcbin)
{
    GstWebRTCICE *ice = nullptr;
    g_object_get(webrtcbin, "ice-agent", &ice, nullptr);
    if (!ice) {
        return;
    }
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        // An interface without a link (a bridge with nothing on it, a cable pulled) gives candidates
        // that every check waits on in vain.
        if (!interface.flags().testFlags(QNetworkInterface::IsUp | QNetworkInterface::IsRunning)) {
            continue;
        }
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (gathersOn(entry.ip())) {
                gboolean added = FALSE;
                g_signal_emit_by_name(ice, "add-local-ip-address", entry.ip().toString().toUtf8().constData(),
                                      &added);
            }
        }
    }
    gst_object_unref(ice);
    turnUpnpOff(webrtcbin);
}

bool IceAgentSetup::gathersOn(const QHostAddress &address)
{
    return !address.isNull() && !(address.protocol() == QAbstractSocket::IPv6Protocol && address.isLinkLocal());
}

GObject *IceAgentSetup::niceAgent(GstElement *webrtcbin)
{
    GstWebRTCICE *ice = nullptr;
    g_object_get(webrtcbin, "ice-agent", &ice, nullptr);
    if (!ice) {
        return nullptr;
    }
    GObject *agent = nullptr;
    // An ICE object without this property leaves the agent null, which callers take as nothing to
    // do.
    if (hasProperty(ice, "agent")) {
        g_object_get(ice, "agent", &agent, nullptr);
    }
    gst_object_unref(ice);
    return agent;
}
