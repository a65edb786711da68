/*
 * Queues arriving messages and lets one running loop write them in batches, while each caller
 * waits on its own completer.
 */
#include "chat/ArrivedMessageWriter.h"

#include "platform/AsyncTask.h"

ArrivedMessageWriter::ArrivedMessageWriter(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

QCoro::Task<bool> ArrivedMessageWriter::store(LocalStoredMessageInsert message)
{
    const auto self = shared_from_this();
    Completer<bool> stored;
    // The queue's copy of the completer shares its result with the one awaited below.
    _pending.push_back({std::move(message), stored});
    if (!_writing) {
        _writing = true;
        startDetached(_writeAll(), QStringLiteral("storeArrivedMessages"));
    }
    co_return co_await stored;
}

QCoro::Task<> ArrivedMessageWriter::_writeAll()
{
    const auto self = shared_from_this();
    while (!_pending.empty()) {
        // Emptied before the wait, so messages that arrive during the write gather for the next
        // round.
        std::vector<Pending> batch = std::exchange(_pending, {});
        co_await _write(std::move(batch));
    }
    _writing = false;
}

QCoro::Task<> ArrivedMessageWriter::_write(std::vector<Pending> batch)
{
    QList<LocalStoredMessageInsert> messages;
    messages.reserve(qsizetype(batch.size()));
    for (const Pending &pending : batch) {
        messages.append(pending.message);
    }
    // C++ allows no co_await inside a handler, so the failure is carried out of it.
    std::exception_ptr failure;
    try {
        const QList<bool> arrived = co_await _context->store().storeArrivedMessages(messages, _context->session().uin);
        for (size_t i = 0; i < batch.size(); ++i) {
            batch[i].stored.complete(arrived.value(qsizetype(i)));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (batch.size() == 1) {
        batch.front().stored.completeError(failure);
        co_return;
    }
    // A failed batch of three becomes three writes of one; a single one that fails ends above, so
    // the recursion goes one level deep.
    for (Pending &pending : batch) {
        std::vector<Pending> alone;
        alone.push_back(std::move(pending));
        co_await _write(std::move(alone));
    }
}
