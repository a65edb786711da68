#pragma once

#include <QRect>
#include <QString>

#include <memory>
#include <set>

class X11Display;

// Mouse and key input on an X display through XTEST, placed on one screen's rectangle: positions
// are fractions of it (0 to 1, clamped). Buttons 1, 2 and 3 are X buttons 1, 2 and 3; a wheel step
// up is a click of button 4, down of button 5. Keys are Windows virtual-key codes. Keys and buttons
// still held when the injector goes are released. Each operation throws HostMethodException when
// the display refuses it or is gone. Event loop thread only.
class X11InputInjector
{
public:
    // The most wheel steps one turn takes.
    static constexpr int maxWheelSteps = 3;

    // None when the display cannot be opened or lacks XTEST.
    static std::unique_ptr<X11InputInjector> open(const QString &displayName, QRect screen);
    ~X11InputInjector();

    const QRect &screen() const { return _screen; }

    void moveTo(double x, double y);
    void pressButton(int button);
    void releaseButton(int button);
    // Releases every button this injector holds down.
    void releaseAllButtons();
    // Positive steps turn the wheel up, negative down; at most maxWheelSteps.
    void turnWheel(int steps);
    // Throws HostMethodException for a code without a key.
    void sendKey(int virtualKey, bool down);
    // Asks the window manager to switch the focused window between full screen and normal; false
    // without a focused window.
    bool toggleFullscreen();

private:
    X11InputInjector(std::unique_ptr<X11Display> display, QRect screen);
    void _button(int button, bool down);
    void _flush();

    std::unique_ptr<X11Display> _display;
    QRect _screen;
    std::set<int> _held;
    // The X key codes held down.
    std::set<unsigned> _heldKeys;
};
