#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

// Carries callbacks from GStreamer's threads to the thread of one owner object, in the order they
// were posted. Once closed (on the owner's thread) nothing more is posted, and what was posted but
// has not run yet is dropped, so a replaced or closed connection reports nothing after its close.
class OwnerThreadRelay : public std::enable_shared_from_this<OwnerThreadRelay>
{
public:
    static std::shared_ptr<OwnerThreadRelay> create(QObject *owner);

    // Any thread.
    void post(std::function<void()> callback);
    // Owner's thread; the owner calls it before it is destroyed.
    void close();
    bool isClosed() const;

private:
    explicit OwnerThreadRelay(QObject *owner) : _owner(owner) {}

    mutable std::mutex _mutex;
    QObject *_owner;
    bool _closed = false;
};
