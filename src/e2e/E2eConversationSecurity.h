#pragma once

#include "e2e/ConversationSecuritySnapshot.h"
#include "e2e/StoredRatchetSession.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The security state of a private conversation, from stored data only.
class E2eConversationSecurity
{
public:
    // ownIdentityKey: this device's Ed25519 identity public key, none without an identity.
    // peerSessions: every stored session with a device of the peer.
    static ConversationSecuritySnapshot build(const QString &peerUin, const QString &accountUin,
                                              const std::optional<QString> &storedSafetyNumber,
                                              const std::optional<QByteArray> &ownIdentityKey,
                                              const QList<StoredRatchetSession> &peerSessions);
    // The same from the peerIdentityKey of every stored session with a device of the peer.
    static ConversationSecuritySnapshot build(const QString &peerUin, const QString &accountUin,
                                              const std::optional<QString> &storedSafetyNumber,
                                              const std::optional<QByteArray> &ownIdentityKey,
                                              const QList<QByteArray> &peerIdentityKeys);
};
