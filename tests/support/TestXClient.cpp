#include "support/TestXClient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The EWMH request: _NET_WM_STATE for the window, with the action toggle (2) and _NET_WM_STATE_FULLSCREEN.
bool isFullscreenToggle(Display *display, Window window, const XClientMessageEvent &message)
{
    return message.window == window && message.format == 32
        && message.message_type == XInternAtom(display, "_NET_WM_STATE", False) && message.data.l[0] == 2
        && Atom(message.data.l[1]) == XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
}

} // namespace

struct TestXClient::Connection
{
    Display *display = nullptr;
    Window window = 0;
    GC gc = nullptr;
};

TestXClient::TestXClient(const QString &displayName) : _x(std::make_unique<Connection>())
{
    _x->display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!_x->display) {
        return;
    }
    Display *display = _x->display;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
    _x->window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, unsigned(DisplayWidth(display, screen)),
                               unsigned(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, _x->window);
    XSync(display, False);
    XSetInputFocus(display, _x->window, RevertToParent, CurrentTime);
    // What a window manager hears of other clients' requests, without taking its place.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    _x->gc = XCreateGC(display, _x->window, 0, nullptr);
    XSync(display, False);
}

TestXClient::~TestXClient()
{
    if (_x->display) {
        XFreeGC(_x->display, _x->gc);
        XDestroyWindow(_x->display, _x->window);
        XCloseDisplay(_x->display);
    }
}

bool TestXClient::isOpen() const
{
    return _x->display != nullptr;
}

QPoint TestXClient::pointer() const
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    XQueryPointer(_x->display, DefaultRootWindow(_x->display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                  &mask);
    return QPoint(rootX, rootY);
}

unsigned TestXClient::buttonMask() const
{
    Window root = 0;
    Window child = 0;
    int coordinates[4] = {};
    unsigned mask = 0;
    XQueryPointer(_x->display, DefaultRootWindow(_x->display), &root, &child, &coordinates[0], &coordinates[1],
                  &coordinates[2], &coordinates[3], &mask);
    return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
}

bool TestXClient::hasKey(unsigned long keysym) const
{
    return XKeysymToKeycode(_x->display, KeySym(keysym)) != 0;
}

bool TestXClient::isKeyDown(unsigned long keysym) const
{
    const KeyCode code = XKeysymToKeycode(_x->display, KeySym(keysym));
    char keys[32] = {};
    XQueryKeymap(_x->display, keys);
    return code && (keys[code / 8] & (1 << (code % 8)));
}

QList<TestXClient::Event> TestXClient::takeEvents()
{
    QList<Event> events;
    XSync(_x->display, False);
    while (XPending(_x->display)) {
        XEvent event;
        XNextEvent(_x->display, &event);
        switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
            events.append({event.type == ButtonPress ? Event::Kind::buttonPress : Event::Kind::buttonRelease,
                           event.xbutton.button});
            break;
        case KeyPress:
        case KeyRelease:
            events.append({event.type == KeyPress ? Event::Kind::keyPress : Event::Kind::keyRelease,
                           XLookupKeysym(&event.xkey, 0)});
            break;
        case ClientMessage:
            if (isFullscreenToggle(_x->display, _x->window, event.xclient)) {
                events.append({Event::Kind::fullscreenToggle, 0});
            }
            break;
        default:
            break;
        }
    }
    return events;
}

void TestXClient::fillRectangle(const QRect &rectangle, const QColor &color)
{
    fillRectangles({{rectangle, color}});
}

void TestXClient::fillRectangles(const QList<std::pair<QRect, QColor>> &rectangles)
{
    for (const auto &[rectangle, color] : rectangles) {
        XSetForeground(_x->display, _x->gc, (unsigned long)(color.rgb() & 0xffffff));
        XFillRectangle(_x->display, _x->window, _x->gc, rectangle.x(), rectangle.y(), unsigned(rectangle.width()),
                       unsigned(rectangle.height()));
    }
    XSync(_x->display, False);
}
