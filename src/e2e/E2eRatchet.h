#pragma once

#include "e2e/LocalE2eIdentity.h"
#include "e2e/OutboundEncryption.h"
#include "e2e/RatchetDecryption.h"
#include "e2e/StoredRatchetSession.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class RandomSource;
struct E2eSessionHeader;
struct CiphertextEnvelope;

// Moves a session message by message. Pure: the session goes in as a value and the changed one
// comes out; nothing is written here, so a failed message leaves every stored thing as it was.
class E2eRatchet
{
public:
    // The widest gap of counters whose keys one message may make this device derive and keep.
    static constexpr quint32 maxSkippedMessages = 200;

    // Reads a saved skipped key of the sender device without removing it.
    using SkippedKeyLookup = std::function<std::optional<SecretBytes>(const SkippedKeyId &id)>;

    static StoredRatchetSession performOutboundRatchetStep(const StoredRatchetSession &session, RandomSource &random,
                                                           const QDateTime &now);

    // The session must already be ratcheting (the caller replaces any other with a fresh one).
    static OutboundEncryption encryptForTarget(const StoredRatchetSession &session, const LocalE2eIdentity &identity,
                                               qint64 conversationId, QByteArrayView payload, RandomSource &random,
                                               const QDateTime &now);

    // Takes the ratcheting path for a session with all three ratchet keys, the legacy path
    // otherwise (which ignores the header).
    static RatchetDecryption decrypt(QByteArrayView envelope, qint64 conversationId,
                                     const StoredRatchetSession &session, const QString &senderDeviceId,
                                     bool ownMessage, const std::optional<QByteArray> &header,
                                     const SkippedKeyLookup &skippedKeys, const QDateTime &now);

private:
    static RatchetDecryption _decryptWithDhRatchetSession(const CiphertextEnvelope &envelope, qint64 conversationId,
                                                          const StoredRatchetSession &session,
                                                          const QString &senderDeviceId, bool ownMessage,
                                                          const std::optional<QByteArray> &header,
                                                          const SkippedKeyLookup &skippedKeys, const QDateTime &now);
    static RatchetDecryption _decryptWithLegacyRatchetSession(const CiphertextEnvelope &envelope, qint64 conversationId,
                                                              const StoredRatchetSession &session,
                                                              const QString &senderDeviceId, bool ownMessage,
                                                              const SkippedKeyLookup &skippedKeys,
                                                              const QDateTime &now);
};
