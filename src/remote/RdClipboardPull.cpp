#include "remote/RdClipboardPull.h"

#include "platform/Clock.h"

void RdClipboardPull::open()
{
    _deadlineMs = _clock.nowMs() + answerWindow.count();
}

bool RdClipboardPull::takeAnswer()
{
    const auto deadline = std::exchange(_deadlineMs, std::nullopt);
    return deadline && _clock.nowMs() <= *deadline;
}
