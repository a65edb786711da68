#pragma once

// A scheduled callback of a Clock. Destroying the handle cancels the callback.
class TimerHandle
{
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
