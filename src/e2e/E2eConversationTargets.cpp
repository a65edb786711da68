#include "e2e/E2eConversationTargets.h"

#include "platform/StateError.h"

#include <QMap>

QList<StoredRatchetSession> E2eConversationTargets::collect(const QList<StoredRatchetSession> &ownSessions,
                                                            const QList<StoredRatchetSession> &peerSessions,
                                                            bool peerIsUser, const QString &thisDeviceId)
{
    QMap<QString, StoredRatchetSession> byDevice;
    const auto add = [&byDevice](const QList<StoredRatchetSession> &sessions) {
        for (const StoredRatchetSession &session : sessions) {
            if (!byDevice.contains(session.peerDeviceId))
                byDevice.insert(session.peerDeviceId, session);
        }
    };
    add(ownSessions);
    if (!peerIsUser)
        add(peerSessions);
    byDevice.remove(thisDeviceId);
    if (byDevice.isEmpty())
        throw StateError(QStringLiteral("No E2E-ready devices are available for this PM."));
    return byDevice.values();
}
