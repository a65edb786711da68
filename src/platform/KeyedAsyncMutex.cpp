#include "platform/KeyedAsyncMutex.h"

KeyedAsyncMutex::Lock::Lock(Lock &&other) noexcept
    : _table(std::move(other._table)), _key(std::move(other._key))
{
}

void KeyedAsyncMutex::Lock::unlock()
{
    if (!_table) {
        return;
    }
    const std::shared_ptr<Table> table = std::move(_table);
    const auto it = table->find(_key);
    if (it == table->end()) {
        return;
    }
    if (it->queue.empty()) {
        table->erase(it);
        return;
    }
    // The key stays held: it passes straight to the next waiter.
    Completer<bool> next = it->queue.front();
    it->queue.pop_front();
    next.complete(true);
}

QCoro::Task<KeyedAsyncMutex::Lock> KeyedAsyncMutex::lock(QString key)
{
    const std::shared_ptr<Table> table = _table;
    const auto it = table->find(key);
    if (it == table->end()) {
        table->insert(key, Waiters{});
        co_return Lock(table, key);
    }
    Completer<bool> turn;
    it->queue.push_back(turn);
    co_await turn;
    co_return Lock(table, key);
}
