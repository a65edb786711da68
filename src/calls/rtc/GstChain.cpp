/*
 * Puts elements into a bin and links them in sequence, and builds single elements from launch
 * text. Both functions report failure by throwing RtcException, so a caller can build a whole
 * branch without checking each step.
 */
#include "calls/rtc/GstChain.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/RtcException.h"

void addChain(GstBin *bin, std::initializer_list<GstElement *> elements)
{
    // Everything is added before the first link: GStreamer links elements that share a parent, and
    // after a failed link the bin already owns them all.
    for (GstElement *element : elements) {
        gst_bin_add(bin, element);
    }
    GstElement *previous = nullptr;
    for (GstElement *element : elements) {
        if (previous && !gst_element_link(previous, element)) {
            throw RtcException(
                QStringLiteral("Cannot link %1 to %2")
                    .arg(QString::fromUtf8(GST_ELEMENT_NAME(previous)), QString::fromUtf8(GST_ELEMENT_NAME(element))));
        }
        previous = element;
    }
}

GstElement *parseElement(const char *description)
{
    GstSupport::ensureInitialized();
    GError *error = nullptr;
    GstElement *element = gst_parse_launch_full(description, nullptr, GST_PARSE_FLAG_NONE, &error);
    if (!element || error) {
        // The text is copied before g_clear_error frees the message it comes from.
        const QString text = GstSupport::errorText(error);
        g_clear_error(&error);
        if (element) {
            gst_object_unref(element);
        }
        throw RtcException(QStringLiteral("Cannot build %1: %2").arg(QString::fromUtf8(description), text));
    }
    return element;
}
