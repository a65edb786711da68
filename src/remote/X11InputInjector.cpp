/*
 * Sends synthetic pointer, button and key events to one X display and remembers what is held down,
 * so that it can be let go later. An operation queues its XTEST requests and then calls _flush(),
 * which waits for the server and throws on an error, so a failure surfaces in the operation that
 * caused it. The held sets contain only presses that passed that check.
 */
#include "remote/X11InputInjector.h"

#include "remote/HostMethodChannel.h"
#include "remote/VirtualKeyKeysyms.h"
#include "remote/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int wheelUpButton = 4;
constexpr int wheelDownButton = 5;

// Maps a fraction to a pixel from start to start + length - 1. With start 1920 and length 1920,
// 0.5 gives 1920 + 960 = 2880 and 1.0 gives 3839, still on this screen. NaN and infinities count
// as 0, and a length of 0 yields start.
int along(double fraction, int start, int length)
{
    const double clamped = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    return start + int(std::lround(clamped * std::max(0, length - 1)));
}

} // namespace

std::unique_ptr<X11InputInjector> X11InputInjector::open(const QString &displayName, QRect screen)
{
    auto display = X11Display::open(displayName);
    if (!display || !display->hasExtension("XTEST")) {
        return nullptr;
    }
    return std::unique_ptr<X11InputInjector>(new X11InputInjector(std::move(display), screen));
}

X11InputInjector::X11InputInjector(std::unique_ptr<X11Display> display, QRect screen)
    : _display(std::move(display)), _screen(screen)
{}

X11InputInjector::~X11InputInjector()
{
    // A key or button left down would stay down for everyone at the host.
    if (!_display->isLost()) {
        for (const unsigned code : _heldKeys) {
            XTestFakeKeyEvent(_display->get(), code, False, CurrentTime);
        }
        for (const int button : _held) {
            XTestFakeButtonEvent(_display->get(), unsigned(button), False, CurrentTime);
        }
        // Flushed directly because _flush() may throw, which a destructor must not do.
        XFlush(_display->get());
    }
}

// Costs one round trip to the server per call, so a caller queues all of its events first.
void X11InputInjector::_flush()
{
    const QString error = _display->syncAndTakeError();
    if (!error.isEmpty()) {
        throw HostMethodException(QStringLiteral("X input injection failed: ") + error);
    }
}

void X11InputInjector::moveTo(double x, double y)
{
    // Screen -1 means the one the pointer is on; the coordinates are relative to the root window,
    // hence the offset of the rectangle.
    XTestFakeMotionEvent(_display->get(), -1, along(x, _screen.x(), _screen.width()),
                         along(y, _screen.y(), _screen.height()), CurrentTime);
    _flush();
}

void X11InputInjector::_button(int button, bool down)
{
    XTestFakeButtonEvent(_display->get(), unsigned(button), down ? True : False, CurrentTime);
    _flush();
}

void X11InputInjector::pressButton(int button)
{
    if (button < 1 || button > 3) {
        throw HostMethodException(QStringLiteral("No such mouse button: ") + QString::number(button));
    }
    // Recorded only after the press went through; if _button() throws, nothing counts as held.
    _button(button, true);
    _held.insert(button);
}

void X11InputInjector::releaseButton(int button)
{
    if (button < 1 || button > 3) {
        throw HostMethodException(QStringLiteral("No such mouse button: ") + QString::number(button));
    }
    // Forgotten before the release is sent, so a failed release is not repeated by
    // releaseAllButtons() or the destructor.
    _held.erase(button);
    _button(button, false);
}

void X11InputInjector::releaseAllButtons()
{
    // The set is emptied up front, so a second call finds nothing to release.
    for (const int button : std::exchange(_held, {})) {
        _button(button, false);
    }
}

void X11InputInjector::turnWheel(int steps)
{
    const int button = steps > 0 ? wheelUpButton : wheelDownButton;
    // Each step is two events sent on the event loop; a real wheel turns a few steps per event.
    const int count = std::abs(std::clamp(steps, -maxWheelSteps, maxWheelSteps));
    for (int step = 0; step < count; ++step) {
        XTestFakeButtonEvent(_display->get(), unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(_display->get(), unsigned(button), False, CurrentTime);
    }
    _flush();
}

void X11InputInjector::sendKey(int virtualKey, bool down)
{
    const auto keysym = VirtualKeyKeysyms::keysymFor(virtualKey);
    // XKeysymToKeycode returns 0 when the current keyboard mapping lacks the keysym, so an unknown
    // code and an unmapped key end in the same exception.
    const KeyCode code = keysym ? XKeysymToKeycode(_display->get(), KeySym(*keysym)) : 0;
    if (!code) {
        throw HostMethodException(QStringLiteral("No key for virtual-key code ") + QString::number(virtualKey));
    }
    XTestFakeKeyEvent(_display->get(), code, down ? True : False, CurrentTime);
    _flush();
    // Repeated downs of an auto-repeating key leave a single entry, which one up removes.
    if (down) {
        _heldKeys.insert(code);
    } else {
        _heldKeys.erase(code);
    }
}

bool X11InputInjector::toggleFullscreen()
{
    Display *display = _display->get();
    Window focused = None;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    // None and PointerRoot are special focus values rather than windows, so there is nothing to
    // address the request to.
    if (focused == None || focused == PointerRoot) {
        _flush();
        return false;
    }
    // The EWMH request: _NET_WM_STATE toggle (2) of _NET_WM_STATE_FULLSCREEN, from a normal application (1).
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = focused;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1;
    // The message names the focused window but goes to the root window, where the window manager
    // listens through these two masks. True therefore means the request was sent, not that the
    // window changed.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    _flush();
    return true;
}
