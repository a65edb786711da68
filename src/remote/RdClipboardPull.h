#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

class Clock;

// A viewer's request for the host's clipboard: its one answer is taken within 30 s of asking. The
// host cannot set the viewer's clipboard without one. Event loop thread only.
class RdClipboardPull
{
public:
    static constexpr std::chrono::milliseconds answerWindow{30000};

    explicit RdClipboardPull(Clock &clock) : _clock(clock) {}

    // Asked now; replaces an earlier request.
    void open();
    // Whether a clipboard message now answers a request; true once per request.
    bool takeAnswer();
    void cancel() { _deadlineMs.reset(); }

private:
    Clock &_clock;
    std::optional<qint64> _deadlineMs;
};
