#pragma once

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

// For a bare webrtcbin pair in one process: the description a create-offer or create-answer
// promise brought becomes the local one of `from` and the remote one of `to`.
inline void exchangeBareDescription(GstPromise *promise, const char *field, GstElement *from, GstElement *to)
{
    GstWebRTCSessionDescription *description = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                      nullptr);
    gst_promise_unref(promise);
    g_signal_emit_by_name(from, "set-local-description", description, nullptr);
    g_signal_emit_by_name(to, "set-remote-description", description, nullptr);
    gst_webrtc_session_description_free(description);
}
