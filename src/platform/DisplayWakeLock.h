#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

// Keeps the display awake while it is on (a running video call). Switching never waits and never
// fails: a desktop without a way to keep the screen on simply lets it sleep.
class DisplayWakeLock
{
public:
    virtual ~DisplayWakeLock() = default;
    virtual void setOn(bool on) = 0;

    // The desktop's screen saver inhibition over the session bus, when there is one; else nothing.
    static std::shared_ptr<DisplayWakeLock> forDesktop();
};

// The freedesktop screen saver's Inhibit / UnInhibit. The cookie of an inhibition arrives later;
// a switch made meanwhile is applied when it does. An inhibition never outlives its holder: going
// releases the one held, and one whose cookie comes after is released as it comes.
class ScreenSaverWakeLock final : public DisplayWakeLock, public std::enable_shared_from_this<ScreenSaverWakeLock>
{
public:
    ~ScreenSaverWakeLock() override;

    void setOn(bool on) override;
    // The screen saver has granted an inhibition that is not released yet.
    bool isHeld() const { return _cookie.has_value(); }

private:
    void _apply();
    static void _release(quint32 cookie);

    bool _wanted = false;
    bool _asking = false;
    std::optional<quint32> _cookie;
};
