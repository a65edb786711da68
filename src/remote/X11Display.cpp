/*
 * Opens Xlib connections and turns Xlib's error callbacks into state a caller can query. The
 * callbacks are plain functions that receive only the Display pointer, so errors and losses sit in
 * one mutex-guarded table keyed by it. A caller sends requests through get() and then calls
 * syncAndTakeError() to learn whether they worked.
 */
#include "remote/X11Display.h"

#include <X11/Xlib.h>

#include <QHash>

#include <mutex>

namespace {

struct DisplayStates
{
    std::mutex mutex;
    QHash<Display *, QString> errors;
    QHash<Display *, bool> lost;
};

DisplayStates &states()
{
    static DisplayStates instance;
    return instance;
}

int keepError(Display *display, XErrorEvent *event)
{
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    const std::lock_guard lock(states().mutex);
    QString &slot = states().errors[display];
    // Only the first error is kept until it is taken; later ones are often just its consequences.
    if (slot.isEmpty()) {
        slot = QString::fromLocal8Bit(text) + QStringLiteral(" (request ") + QString::number(event->request_code)
            + QLatin1Char(')');
    }
    return 0;
}

// Xlib's default would end the process; the connection is only marked lost, and later calls on it
// return at once.
void markLost(Display *display, void *)
{
    const std::lock_guard lock(states().mutex);
    states().lost[display] = true;
}

// Xlib calls this before the exit handler that open() sets on the display, and that one does the
// marking.
int quietIoError(Display *)
{
    return 0;
}

void installHandlers()
{
    // Xlib's handlers are global to the process, so one installation serves every connection.
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(keepError);
        XSetIOErrorHandler(quietIoError);
    });
}

} // namespace

QString X11Display::defaultName()
{
    return qEnvironmentVariable("DISPLAY").trimmed();
}

std::unique_ptr<X11Display> X11Display::open(const QString &name)
{
    const QString chosen = name.isEmpty() ? defaultName() : name;
    if (chosen.isEmpty()) {
        return nullptr;
    }
    installHandlers();
    Display *display = XOpenDisplay(chosen.toLocal8Bit().constData());
    if (!display) {
        return nullptr;
    }
    XSetIOErrorExitHandler(display, markLost, nullptr);
    return std::unique_ptr<X11Display>(new X11Display(display, chosen));
}

X11Display::X11Display(Display *display, QString name) : _display(display), _name(std::move(name)) {}

X11Display::~X11Display()
{
    // XCloseDisplay still sends pending requests and can run the error handler, so the entries go
    // after it. One left behind would be reported for a later connection at the same address.
    XCloseDisplay(_display);
    const std::lock_guard lock(states().mutex);
    states().errors.remove(_display);
    states().lost.remove(_display);
}

bool X11Display::isLost() const
{
    const std::lock_guard lock(states().mutex);
    return states().lost.value(_display);
}

bool X11Display::hasExtension(const char *name) const
{
    int opcode = 0;
    int event = 0;
    int error = 0;
    return !isLost() && XQueryExtension(_display, name, &opcode, &event, &error);
}

QString X11Display::syncAndTakeError()
{
    // Errors arrive asynchronously, so the round trip is needed before the table is read. False
    // keeps queued events.
    if (!isLost()) {
        XSync(_display, False);
    }
    const std::lock_guard lock(states().mutex);
    if (states().lost.value(_display)) {
        return QStringLiteral("Connection to the X display lost");
    }
    return states().errors.take(_display);
}
