/*
 * Queues callbacks on the owner's event loop and tests the closed flag twice, when posting and
 * again just before running. The queued call holds the relay itself, so the flag can still be read
 * after the owner is gone.
 */
#include "calls/rtc/OwnerThreadRelay.h"

std::shared_ptr<OwnerThreadRelay> OwnerThreadRelay::create(QObject *owner)
{
    return std::shared_ptr<OwnerThreadRelay>(new OwnerThreadRelay(owner));
}

void OwnerThreadRelay::post(std::function<void()> callback)
{
    const std::lock_guard lock(_mutex);
    if (_closed) {
        return;
    }
    // Posted under the lock: close() cannot finish, and the owner cannot go away, in between.
    QMetaObject::invokeMethod(
        _owner,
        [self = shared_from_this(), callback = std::move(callback)] {
            if (!self->isClosed()) {
                callback();
            }
        },
        Qt::QueuedConnection);
}

void OwnerThreadRelay::close()
{
    const std::lock_guard lock(_mutex);
    _closed = true;
}

// The queued call asks this on the owner's thread, where close() runs too, so the answer still
// holds when the callback starts.
bool OwnerThreadRelay::isClosed() const
{
    const std::lock_guard lock(_mutex);
    return _closed;
}
