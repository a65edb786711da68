#pragma once

#include "chat/ChatService.h"
#include "support/ChatTestDevice.h"
#include "support/FakeClock.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

// What the tests of runners over real chat services share.
namespace RealChatRuns {

// The device's chat service for a runner, still owned by the device.
inline std::shared_ptr<ChatService> borrowed(ChatTestDevice &device)
{
    return std::shared_ptr<ChatService>(&device.chat(), [](ChatService *) {});
}

// Moves the fake clock on in the runners' poll steps while the network runs, until done.
inline bool pumpUntil(FakeClock &clock, const std::function<bool()> &done)
{
    using namespace std::chrono_literals;
    for (int step = 0; step < 400 && !done(); ++step) {
        clock.advance(500ms);
        QTest::qWait(5);
    }
    return done();
}

} // namespace RealChatRuns
