#pragma once

#include "server/ServerPush.h"

// Hands pushes to the connected devices they address.
class PushDelivery
{
public:
    virtual ~PushDelivery() = default;
    virtual void deliver(const ServerPush &push) = 0;
};
