#pragma once

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>
#include <variant>

// The messages of a channel that wait, in arrival order, while the one before them is handled,
// within a bound on their number and on their bytes: a peer that sends faster than its messages
// are handled cannot make the wait grow without end. Event loop thread only.
class RdMessageQueue
{
public:
    using Message = std::variant<QString, QByteArray>;

    static constexpr qsizetype maxMessages = 4096;
    static constexpr qint64 maxBytes = 64 * 1024 * 1024;

    // Appends the message; false, with the message and everything waiting dropped, when it would
    // pass either bound.
    bool push(Message message);
    // The oldest message, taken out; none when nothing waits.
    std::optional<Message> take();
    bool isEmpty() const { return _messages.empty(); }
    void clear();

private:
    static qint64 _bytesOf(const Message &message);

    std::deque<Message> _messages;
    qint64 _bytes = 0;
};
