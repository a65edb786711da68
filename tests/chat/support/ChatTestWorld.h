#pragma once

#include "support/ChatTestNetwork.h"
#include "support/FakeClock.h"
#include "support/TemporaryProfile.h"

#include <memory>

// What a chat test stands on, built in this order and torn down in reverse: a fresh profile (the
// settings stores write there), a fake clock and the test network.
struct ChatTestWorld
{
    TemporaryProfile profile;
    ScopedFakeClock fake;
    ChatTestNetwork network;

    // The first device of a new account, as a chat service.
    std::unique_ptr<ChatTestDevice> newChatDevice(const QString &label = QStringLiteral("Desk"))
    {
        return network.chatDevice(network.createAccount(label));
    }
};
