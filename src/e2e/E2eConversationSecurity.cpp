#include "e2e/E2eConversationSecurity.h"

#include "e2e/E2eSafetyNumber.h"

ConversationSecuritySnapshot E2eConversationSecurity::build(const QString &peerUin, const QString &accountUin,
                                                            const std::optional<QString> &storedSafetyNumber,
                                                            const std::optional<QByteArray> &ownIdentityKey,
                                                            const QList<StoredRatchetSession> &peerSessions)
{
    if (peerUin == accountUin || !ownIdentityKey || peerSessions.isEmpty())
        return ConversationSecuritySnapshot::notAvailable();
    QList<QByteArray> peerKeys;
    for (const StoredRatchetSession &session : peerSessions)
        peerKeys.append(session.peerIdentityKey);
    const QString number = E2eSafetyNumber::compute(E2eSafetyNumber::dedupeAndSortKeys({*ownIdentityKey}),
                                                    E2eSafetyNumber::dedupeAndSortKeys(peerKeys));
    const bool changed = storedSafetyNumber && !storedSafetyNumber->isEmpty() && *storedSafetyNumber != number;
    return {true, number, changed};
}
