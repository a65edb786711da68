/*
 * Keeps messages first in, first out, with a running byte total beside the deque so that a push
 * checks the bound without walking it. What push adds for a message, take subtracts by the same
 * measure.
 */
#include "remote/RdMessageQueue.h"

bool RdMessageQueue::push(Message message)
{
    const qint64 bytes = _bytesOf(message);
    if (qsizetype(_messages.size()) >= maxMessages || _bytes + bytes > maxBytes) {
        clear();
        return false;
    }
    _bytes += bytes;
    _messages.push_back(std::move(message));
    return true;
}

std::optional<RdMessageQueue::Message> RdMessageQueue::take()
{
    if (_messages.empty()) {
        return std::nullopt;
    }
    Message message = std::move(_messages.front());
    _messages.pop_front();
    _bytes -= _bytesOf(message);
    return message;
}

void RdMessageQueue::clear()
{
    _messages.clear();
    _bytes = 0;
}

qint64 RdMessageQueue::_bytesOf(const Message &message)
{
    if (const auto *text = std::get_if<QString>(&message)) {
        // Counted in UTF-16 units of two bytes: a text of 10 units weighs 20.
        return text->size() * qint64(sizeof(QChar));
    }
    return std::get<QByteArray>(message).size();
}
