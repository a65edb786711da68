/*
 * Lists the monitors of an X display and starts a video stream of one of them. Listing opens a
 * short-lived connection, asks RandR for monitors and falls back to the whole root window.
 * Capturing uses no X11Display: GStreamer's ximagesrc connects by display name and is limited to
 * the geometry the listing produced. Both resolve the name the same way, the configured one first
 * and then DISPLAY, so that geometry fits the display captured.
 */
#include "remote/X11ScreenSource.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/RtcException.h"
#include "remote/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <gst/gst.h>

#include <algorithm>

namespace {

QString atomName(Display *display, Atom atom)
{
    // Asking the server for the name of None would raise a BadAtom error.
    if (atom == None) {
        return QString();
    }
    char *name = XGetAtomName(display, atom);
    const QString text = QString::fromLocal8Bit(name ? name : "");
    if (name) {
        XFree(name);
    }
    return text;
}

// RandR 1.5 monitors of the root window; none without them.
QList<RdScreen> randrMonitors(const X11Display &x11)
{
    Display *display = x11.get();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Monitors came with RandR 1.5, which counts as 105 here; 1.4 gives 104 and leads to the root
    // window fallback. The extension query comes first because the version request needs the
    // extension.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)
        || major * 100 + minor < 105) {
        return {};
    }
    int count = 0;
    // True asks for active monitors only. The array belongs to the caller and is freed below,
    // after the values have been copied out.
    XRRMonitorInfo *monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    QList<RdScreen> screens;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo &monitor = monitors[i];
        // The id joins display and monitor: on ":0" a monitor named "HDMI-1" becomes ":0/HDMI-1",
        // and an unnamed one at index 2 becomes ":0/2".
        const QString name = atomName(display, monitor.name);
        screens.append({x11.name() + QLatin1Char('/') + (name.isEmpty() ? QString::number(i) : name), name,
                        QRect(monitor.x, monitor.y, monitor.width, monitor.height), bool(monitor.primary)});
    }
    if (monitors) {
        XRRFreeMonitors(monitors);
    }
    // The primary monitor moves to the front, which matters to callers that take the first screen;
    // the others keep the server's order.
    std::stable_partition(screens.begin(), screens.end(), [](const RdScreen &screen) { return screen.primary; });
    return screens;
}

} // namespace

X11ScreenSource::X11ScreenSource(std::optional<QString> displayName) : _configuredDisplay(std::move(displayName)) {}

QList<RdScreen> X11ScreenSource::screensOf(const X11Display &x11)
{
    QList<RdScreen> screens = randrMonitors(x11);
    // Reached without RandR 1.5 and also when it reports no monitor, so the result has at least
    // one entry, marked primary.
    if (screens.isEmpty()) {
        Display *display = x11.get();
        const int screen = DefaultScreen(display);
        screens.append({x11.name() + QStringLiteral("/root"), QStringLiteral("root"),
                        QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)), true});
    }
    return screens;
}

QList<RdScreen> X11ScreenSource::screens()
{
    const QString name = _configuredDisplay.value_or(X11Display::defaultName());
    if (name.isEmpty()) {
        return {};
    }
    // The connection closes on return; the screens hold copied values and do not depend on it. An
    // unreachable display gives an empty list.
    const auto display = X11Display::open(name);
    return display ? screensOf(*display) : QList<RdScreen>();
}

QCoro::Task<RdScreenCapture> X11ScreenSource::capture(RdScreen screen)
{
    GstSupport::ensureInitialized();
    const QString displayName = _configuredDisplay.value_or(X11Display::defaultName());
    const QRect area = screen.geometry;
    // With use-damage off, ximagesrc grabs the whole area for each frame instead of only the
    // changed parts. An area 1920 wide at x 1920 gives startx 1920 and endx 3839, because
    // QRect::right() is left + width - 1.
    GstElement *source = GstSupport::makeElement("ximagesrc");
    // The area's corners are inclusive.
    g_object_set(source, "display-name", displayName.toLocal8Bit().constData(), "use-damage", FALSE, "startx",
                 guint(area.left()), "starty", guint(area.top()), "endx", guint(area.right()), "endy",
                 guint(area.bottom()), nullptr);
    LocalMediaStream::Sources sources;
    sources.video = source;
    // The size must match the captured area; the same size is returned with the stream.
    sources.videoFormat = {area.width(), area.height(), frameRate};
    sources.videoPreview = false;
    auto stream = co_await LocalMediaStream::start(sources);
    co_return RdScreenCapture{stream, area.size()};
}
