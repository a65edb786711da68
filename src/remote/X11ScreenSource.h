#pragma once

#include "remote/RdScreenSource.h"

#include <optional>

class X11Display;

// The screens of an X display: its RandR monitors (the primary one first, the others in the
// server's order), or the whole root window when the server has no RandR, or none when there is
// no display. A screen is captured at 30 frames a second (without XDamage, which misses drawing
// on the root window) and encoded as VP8 in real time.
class X11ScreenSource : public RdScreenSource
{
public:
    static constexpr int frameRate = 30;

    // The display of that name; by default the one DISPLAY names when the screens are asked for.
    explicit X11ScreenSource(std::optional<QString> displayName = std::nullopt);

    QList<RdScreen> screens() override;
    QCoro::Task<RdScreenCapture> capture(RdScreen screen) override;

    // The screens of an open display, as screens() lists them.
    static QList<RdScreen> screensOf(const X11Display &display);

private:
    std::optional<QString> _configuredDisplay;
};
