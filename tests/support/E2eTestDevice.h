#pragma once

#include "e2e/SkippedKeyId.h"
#include "e2e/EncryptedPmTarget.h"
#include "e2e/LocalE2eIdentity.h"
#include "e2e/LocalOneTimePrekey.h"
#include "e2e/RatchetDecryption.h"
#include "e2e/StoredRatchetSession.h"
#include "protocol/PrekeyMessages.h"
#include "support/SeededRandom.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

// One device with its identity, sessions and saved skipped keys held in memory, wired the way
// the key store will hold them: a received message's changes are applied only when it decrypted.
class E2eTestDevice
{
public:
    E2eTestDevice(QString deviceId, QString uin, const QByteArray &seed);

    static QDateTime now();

    const QString &deviceId() const { return _identity.deviceId; }
    const QString &uin() const { return _uin; }
    const LocalE2eIdentity &identity() const { return _identity; }
    RandomSource &random() { return _random; }

    // The bundle the server would hand out, with one-time prekey 1 or without one.
    FetchedPrekeyBundle bundle(bool withOneTimePrekey = true) const;
    const LocalOneTimePrekey &oneTimePrekey(quint32 id) const;

    void openSessionWith(const E2eTestDevice &peer, bool withOneTimePrekey = true);
    EncryptedPmTarget send(const QString &peerDeviceId, qint64 conversationId, QByteArrayView payload);

    // Decrypts and applies the outcome; on failure nothing changes and the error propagates.
    QByteArray receive(const E2eTestDevice &sender, qint64 conversationId, const EncryptedPmTarget &copy);
    RatchetDecryption decryptOnly(const E2eTestDevice &sender, qint64 conversationId,
                                  const EncryptedPmTarget &copy) const;

    std::optional<StoredRatchetSession> session(const QString &peerDeviceId) const;
    void setSession(const StoredRatchetSession &session);
    QMap<SkippedKeyId, SecretBytes> skippedKeys(const QString &peerDeviceId) const;

private:
    QString _uin;
    SeededRandom _random;
    LocalE2eIdentity _identity;
    QList<LocalOneTimePrekey> _prekeys;
    QMap<QString, StoredRatchetSession> _sessions;
    QMap<QString, QMap<SkippedKeyId, SecretBytes>> _skipped;
};
