#pragma once

#include "db/LocalHistoryGap.h"

#include <optional>

// Whether a conversation page fills the recorded gap that its window of stored messages shows,
// and whether it draws the loading row there. The stored rows never wait for the fill: it runs
// beside them, one at a time, and the row shows only while it runs. A gap that the last fill left
// as it was (the server out of reach or refusing) is not asked for again by the page, and
// offline none is asked for, so no row hangs: the chat service's background fill closes such a
// gap later, and the page reloads on that change.
class GapFillGate
{
public:
    struct Decision
    {
        // A fill starts now; the caller runs it and calls finished() when it ends.
        bool start = false;
        // Where the loading row goes; none for no row.
        std::optional<LocalHistoryGap> shown;
    };

    // A fresh read of the window found this gap among its messages (none where they run unbroken).
    Decision found(const std::optional<LocalHistoryGap> &gap, bool online)
    {
        if (!gap) {
            return {};
        }
        if (_running) {
            return {.shown = gap};
        }
        if (!online || gap == _lastStarted) {
            return {};
        }
        _running = true;
        _lastStarted = gap;
        return {.start = true, .shown = gap};
    }
    void finished() { _running = false; }
    bool running() const { return _running; }

private:
    bool _running = false;
    // The gap as the last fill found it: the same gap after it means the fill changed nothing.
    std::optional<LocalHistoryGap> _lastStarted;
};
