#pragma once

#include "platform/ChangeNotifier.h"

// A change-notifying holder of an immutable value. Every set notifies: values are replaced
// whole, so a newly set value is a change even when it compares equal.
template<typename T>
class ValueNotifier : public ChangeNotifier
{
public:
    explicit ValueNotifier(T initial = T{}) : _value(std::move(initial)) {}

    const T &value() const { return _value; }
    void setValue(T value)
    {
        _value = std::move(value);
        Q_EMIT changed();
    }

private:
    T _value;
};
