#pragma once

#include <gst/gst.h>

#include <QString>

#include <memory>

// GStreamer plumbing shared by the RTC layer: one initialisation per process and owning handles
// for the reference-counted objects it hands out.
namespace GstSupport {

// Initialises GStreamer once; safe from any thread.
void ensureInitialized();

// Makes this process's DTLS certificate on a worker thread, once; returns at once. webrtcbin makes
// it (an RSA key pair, a second or more on a busy machine) inside the first connection's offer or
// answer, while the other side waits for it: a call or session that is announced has it ready by the
// time it connects. Event loop thread.
void prepareDtlsIdentity();

struct ObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object) {
            gst_object_unref(object);
        }
    }
};

template<typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

// Makes an element of the named factory; throws RtcException naming the missing plug-in when it cannot.
GstElement *makeElement(const char *factory, const char *name = nullptr);

// The text of a GError, or of nothing.
QString errorText(const GError *error);

} // namespace GstSupport
