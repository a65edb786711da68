#pragma once

#include "db/LocalDatabase.h"
#include "db/SqliteConnection.h"
#include "db/SqliteDatabase.h"

#include <memory>
#include <semaphore>

// Keeps the database worker busy from construction until release (or destruction): every job
// posted meanwhile waits behind it.
class DatabaseHold
{
public:
    explicit DatabaseHold(LocalDatabase &database)
    {
        auto job = database.db()->run([gate = _gate](SqliteConnection &) { gate->acquire(); });
        Q_UNUSED(job);
    }
    ~DatabaseHold() { release(); }
    DatabaseHold(const DatabaseHold &) = delete;
    DatabaseHold &operator=(const DatabaseHold &) = delete;

    void release()
    {
        if (!_released) {
            _released = true;
            _gate->release();
        }
    }

private:
    std::shared_ptr<std::binary_semaphore> _gate = std::make_shared<std::binary_semaphore>(0);
    bool _released = false;
};
