#pragma once

#include "platform/Completer.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <deque>
#include <memory>

// Asynchronous locks by key for steps that read, change and write one record over several
// awaits: one holder per key at a time, the others waiting in the order they asked. Keys with
// no holder take no memory. Single-threaded, like the event loop it runs on.
class KeyedAsyncMutex
{
    struct Waiters
    {
        std::deque<Completer<bool>> queue;
    };
    using Table = QHash<QString, Waiters>;

public:
    // Held until destroyed (or unlocked); then the next waiter for the key gets it.
    class Lock
    {
    public:
        Lock(Lock &&other) noexcept;
        Lock &operator=(Lock &&) = delete;
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
        ~Lock() { unlock(); }

        void unlock();

    private:
        friend class KeyedAsyncMutex;
        Lock(std::shared_ptr<Table> table, QString key) : _table(std::move(table)), _key(std::move(key)) {}

        std::shared_ptr<Table> _table;
        QString _key;
    };

    QCoro::Task<Lock> lock(QString key);

private:
    // Shared with the locks, which may outlive the owner of the mutex.
    std::shared_ptr<Table> _table = std::make_shared<Table>();
};
