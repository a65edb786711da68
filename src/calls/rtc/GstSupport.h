#pragma once

#include <gst/gst.h>

#include <QString>

#include <memory>

// GStreamer plumbing shared by the RTC layer: one initialisation per process and owning handles
// for the reference-counted objects it hands out.
namespace GstSupport {

// Initialises GStreamer once; safe from any thread.
void ensureInitialized();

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
