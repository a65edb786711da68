#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <utility>

// A client of a test's X display that sees what injected input did: the pointer's position and
// button mask (XQueryPointer), the keys held (XQueryKeymap), and the button and key presses that
// reached its window, which covers the screen and holds the input focus, and the window manager
// requests made for that window (a window manager listens to the root window as it does). It draws rectangles on
// that window, for a capture to find.
class TestXClient
{
public:
    // One button or key event its window received.
    struct Event
    {
        // fullscreenToggle: a request to the window manager to toggle its window's full screen.
        enum class Kind { buttonPress, buttonRelease, keyPress, keyRelease, fullscreenToggle };
        Kind kind;
        // The X button, or the keysym of the key (unshifted); 0 for a request.
        unsigned long detail;

        friend bool operator==(const Event &, const Event &) = default;
    };

    explicit TestXClient(const QString &displayName);
    ~TestXClient();
    TestXClient(const TestXClient &) = delete;
    TestXClient &operator=(const TestXClient &) = delete;

    bool isOpen() const;
    QPoint pointer() const;
    // X's button mask bits (Button1Mask ...) held now.
    unsigned buttonMask() const;
    bool isKeyDown(unsigned long keysym) const;
    // Whether the display has a key for the keysym.
    bool hasKey(unsigned long keysym) const;
    // The events that came since the last call.
    QList<Event> takeEvents();
    void fillRectangle(const QRect &rectangle, const QColor &color);
    // Several at once, with one round trip to the server.
    void fillRectangles(const QList<std::pair<QRect, QColor>> &rectangles);

    struct Connection;

private:
    std::unique_ptr<Connection> _x;
};
