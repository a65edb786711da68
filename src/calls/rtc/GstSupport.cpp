#include "calls/rtc/GstSupport.h"

#include "calls/rtc/RtcException.h"

#include <mutex>

namespace GstSupport {

void ensureInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

GstElement *makeElement(const char *factory, const char *name)
{
    ensureInitialized();
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element) {
        throw RtcException(QStringLiteral("GStreamer element %1 is not installed").arg(QString::fromLatin1(factory)));
    }
    return element;
}

QString errorText(const GError *error)
{
    return error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown GStreamer error");
}

} // namespace GstSupport
