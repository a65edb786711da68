#pragma once

#include "e2e/StoredRatchetSession.h"

#include <QList>
#include <QString>

// Which device sessions one private message is encrypted for.
class E2eConversationTargets
{
public:
    // The user's own sessions, then (when the peer is someone else) the peer's: one per device,
    // ordered by device id, without this device. None left is a StateError.
    static QList<StoredRatchetSession> collect(const QList<StoredRatchetSession> &ownSessions,
                                               const QList<StoredRatchetSession> &peerSessions, bool peerIsUser,
                                               const QString &thisDeviceId);
};
