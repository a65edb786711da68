#pragma once

#include "settings/ProfileRoots.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class QLockFile;

// Of the processes of one profile (the main window and its viewer windows) one at a time delivers
// the outbox, stores the pushed messages and advances the key store: the one holding the profile's
// "delivery.lock" in its data root. Two processes doing so would send a pending message twice and
// advance the same ratchet sessions from copies of their state, leaving the sessions broken.
//
// A main window's chat service takes the lock when no living process holds it and asks again at
// each later check, so it takes over from one that died; the chat services of one process share
// the lock. A viewer window's never takes it: what it would deliver waits for the main window.
class DeliveryDuty
{
public:
    enum class Role : quint8 { main, viewer };

    DeliveryDuty(Role role, ProfileRoots roots);
    ~DeliveryDuty();
    DeliveryDuty(const DeliveryDuty &) = delete;
    DeliveryDuty &operator=(const DeliveryDuty &) = delete;

    Role role() const { return _role; }
    // Whether this service may deliver now. Never fails.
    QCoro::Task<bool> holds();

    static QString lockPath(const QString &dataRoot);

private:
    Role _role;
    ProfileRoots _roots;
    std::shared_ptr<QLockFile> _lock;
};
