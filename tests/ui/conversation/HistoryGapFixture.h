#pragma once

#include "db/LocalStoredMessageInsert.h"
#include "protocol/RequestType.h"
#include "server/DevServer.h"
#include "server/ServerConnection.h"
#include "support/ChatTestDevice.h"
#include "support/TestAsync.h"

#include <QPointer>
#include <QTest>

#include <utility>

// What a device that was away holds of a conversation, and a server slow to send history: for
// the tests of how a page shows a gap of its stored history while the gap is filled.
namespace HistoryGapFixture {

// Waits until `count` messages of the conversation are stored, then keeps the first `kept` and the
// newest, with the gap between them recorded as the store records one. False when the messages
// never came or no gap was recorded.
inline bool openGap(ChatTestDevice &device, qint64 conversation, int count, int kept)
{
    const auto stored = [&] {
        return TestAsync::run(device.store().getMessages(conversation, count + 1, std::nullopt, device.uin()));
    };
    if (!QTest::qWaitFor([&] { return stored().size() == count; })) {
        return false;
    }
    const QList<LocalMessage> messages = stored();
    QList<qint64> gone;
    for (const LocalMessage &message : messages.mid(kept)) {
        gone.append(message.messageId());
    }
    TestAsync::run(device.store().removeMessagesGoneFromServer(conversation, gone));
    TestAsync::run(device.store().storeArrivedMessages({LocalStoredMessageInsert({messages.last()})}, device.uin()));
    return stored().size() == kept + 1 && TestAsync::run(device.store().getHistoryGaps()).size() == 1;
}

// The server takes history requests from the moment this is made but answers none of them until
// answer(); scripts are cleared when it goes.
class HeldHistory
{
public:
    explicit HeldHistory(devserver::DevServer &server) : _server(server)
    {
        _server.script(RequestType::fetchHistory, [this](devserver::ServerConnection &connection, const ProtocolFrame &frame) {
            _held.append({QPointer(&connection), frame});
        });
    }
    ~HeldHistory() { _server.clearScripts(); }
    HeldHistory(const HeldHistory &) = delete;
    HeldHistory &operator=(const HeldHistory &) = delete;

    // A request waits for its answer.
    bool waiting() const { return !_held.isEmpty(); }
    // Answers what waits, as the server would have, and every later request at once.
    void answer()
    {
        _server.clearScripts();
        for (const auto &[connection, frame] : std::exchange(_held, {})) {
            if (connection) {
                _server.serveOnce(*connection, frame);
            }
        }
    }

private:
    devserver::DevServer &_server;
    QList<std::pair<QPointer<devserver::ServerConnection>, ProtocolFrame>> _held;
};

} // namespace HistoryGapFixture
