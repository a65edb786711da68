/*
 * Starts GStreamer on first use, warms up its DTLS certificate in the background and turns element
 * creation failures into exceptions. The functions that create elements call ensureInitialized
 * themselves, so their callers need no set-up step.
 */
#include "calls/rtc/GstSupport.h"

#include "calls/rtc/OffLoopWork.h"
#include "calls/rtc/RtcException.h"
#include "platform/AsyncTask.h"

#include <mutex>

namespace GstSupport {

void ensureInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

void prepareDtlsIdentity()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The DTLS decoder takes the process's generated certificate as it is made, making it the
        // first time; GStreamer keeps it for every later connection.
        const std::function<bool()> make = [] {
            ensureInitialized();
            if (GstElement *decoder = gst_element_factory_make("dtlsdec", nullptr)) {
                // A new element carries a floating reference; sinking it makes that an ordinary
                // one, and the unref then frees the decoder.
                gst_object_unref(gst_object_ref_sink(decoder));
            }
            return true;
        };
        // The work is a by-value parameter, so the coroutine's own frame keeps it across the
        // suspension.
        auto prepare = [](std::function<bool()> work) -> QCoro::Task<> {
            co_await runOffEventLoop(work, std::chrono::seconds(30));
        };
        startDetached(prepare(make), QStringLiteral("rtc.dtlsIdentity"));
    });
}

GstElement *makeElement(const char *factory, const char *name)
{
    ensureInitialized();
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element) {
        throw RtcException(QStringLiteral("GStreamer element %1 is not installed").arg(QString::fromLatin1(factory)));
    }
    // The reference is still floating, so the bin that the element is added to takes it over.
    return element;
}

QString errorText(const GError *error)
{
    return error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown GStreamer error");
}

} // namespace GstSupport
