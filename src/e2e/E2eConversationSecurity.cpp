#include "e2e/E2eConversationSecurity.h"

#include "e2e/E2eSafetyNumber.h"

ConversationSecuritySnapshot E2eConversationSecurity::build(const QString &peerUin, const QString &accountUin,
                                                            const std::optional<QString> &storedSafetyNumber,
                                                            const std::optional<QByteArray> &ownIdentityKey,
                                                            const QList<StoredRatchetSession> &peerSessions)
{
    QList<QByteArray> peerKeys;
    for (const StoredRatchetSession &session : peerSessions)
        peerKeys.append(session.peerIdentityKey);
    return build(peerUin, accountUin, storedSafetyNumber, ownIdentityKey, peerKeys);
}

ConversationSecuritySnapshot E2eConversationSecurity::build(const QString &peerUin, const QString &accountUin,
                                                            const std::optional<QString> &storedSafetyNumber,
                                                            const std::optional<QByteArray> &ownIdentityKey,
                                                            const QList<QByteArray> &peerKeys)
{
    if (peerUin == accountUin || !ownIdentityKey || peerKeys.isEmpty())
        return ConversationSecuritySnapshot::notAvailable();
    const QString number = E2eSafetyNumber::compute(E2eSafetyNumber::dedupeAndSortKeys({*ownIdentityKey}),
                                                    E2eSafetyNumber::dedupeAndSortKeys(peerKeys));
    const bool changed = storedSafetyNumber && !storedSafetyNumber->isEmpty() && *storedSafetyNumber != number;
    return {true, number, changed};
}
