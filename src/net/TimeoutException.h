#pragma once

#include "platform/TalvoError.h"

#include <chrono>

// An operation did not finish within its time limit.
class TimeoutException : public TalvoError
{
public:
    TimeoutException(const QString &message, std::chrono::milliseconds duration)
        : TalvoError(message), _duration(duration)
    {}

    std::chrono::milliseconds duration() const { return _duration; }

private:
    std::chrono::milliseconds _duration;
};
