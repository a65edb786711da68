#pragma once

#include <QString>

#include <memory>

typedef struct _XDisplay Display;

// One Xlib connection to an X display. Xlib's default handlers end the process on a failed request
// or a lost server; here a failed request is kept for the caller to take, and a lost server only
// marks the connection lost. Used on one thread at a time.
class X11Display
{
public:
    // The display of that name, or of DISPLAY when the name is empty; none when there is no such
    // display or it cannot be reached.
    static std::unique_ptr<X11Display> open(const QString &name);
    // The name DISPLAY gives, trimmed; empty when unset.
    static QString defaultName();

    ~X11Display();
    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    Display *get() const { return _display; }
    const QString &name() const { return _name; }
    bool isLost() const;
    bool hasExtension(const char *name) const;
    // Waits until the server has handled every request so far; the text of the first that failed
    // since the last call, if any.
    QString syncAndTakeError();

private:
    X11Display(Display *display, QString name);

    Display *_display;
    QString _name;
};
