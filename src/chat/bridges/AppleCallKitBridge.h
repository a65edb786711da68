#pragma once

#include "platform/EventFeed.h"

#include <QCoroTask>
#include <QString>

// An action taken in Apple's native call interface.
struct AppleCallKitEvent
{
    QString callId;
};

// Apple's native call interface. Inert here: its feed never delivers and initialising does nothing.
class AppleCallKitBridge
{
public:
    static AppleCallKitBridge &instance();

    EventStream<AppleCallKitEvent> onEvent() const { return _events.stream(); }
    QCoro::Task<> initialize();

private:
    AppleCallKitBridge() = default;

    EventFeed<AppleCallKitEvent> _events;
};
