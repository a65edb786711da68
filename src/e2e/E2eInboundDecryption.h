#pragma once

#include "e2e/DecryptedPmPayload.h"
#include "e2e/E2eKeyStore.h"
#include "e2e/LocalE2eIdentity.h"
#include "e2e/StoredRatchetSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

struct E2eSessionHeader;

// One received copy with what its decryption needs, the device id and UIN already in their
// canonical texts.
struct E2eReceivedCopy
{
    QByteArray ciphertext;
    qint64 conversationId = 0;
    // The server's id of the message the copy came as, when the reader knows it.
    std::optional<qint64> messageId;
    std::optional<qint64> replyTo;
    QString senderDeviceId;
    QString senderUin;
    bool ownMessage = false;
    std::optional<QByteArray> sessionHeader;
    QDateTime now;
};

// How a decryption step ended: the payload; or the failure of a session rebuilt from the header,
// raised once what the attempt changed (a one-time prekey consumed) is written; or neither, when
// a rebuild was due and this device's identity was not at hand.
struct E2eInboundOutcome
{
    std::optional<DecryptedPmPayload> payload;
    std::exception_ptr failure;
    // A session rebuilt from the header replaced a stored one.
    bool replacedSession = false;

    bool needsIdentity() const { return !payload && !failure; }
};

// The decryption of one received copy as one key store step: it reads the sender device's
// session (and the saved key, one-time prekey and agreement record it may need), decides, and
// hands back every change for the store to write in the same transaction. It runs on the
// database worker, so it uses nothing but its arguments and the reader.
//
// A copy whose plaintext is kept (read before, its message not stored yet) reads from it and
// changes nothing. Otherwise the stored session is tried first. A copy it cannot read is tried
// once more with a session rebuilt from its header when the header carries a key agreement (otherwise the stored
// session's failure stands); that session replaces the stored one only when it comes from a key
// agreement this device has not taken up before (each one taken up is remembered by the
// opener's ephemeral key) and looks new (see adoptsRebuiltSession). Otherwise the copy reads
// with the rebuilt session and nothing of it is saved.
class E2eInboundDecryption
{
public:
    // storedTried: an earlier step of this copy found the stored session unable to read it.
    static E2eKeyStore::Step<E2eInboundOutcome> decrypt(const E2eKeyStore::Reader &reader, const E2eReceivedCopy &copy,
                                                        const std::optional<LocalE2eIdentity> &identity,
                                                        bool storedTried);

    // Whether a session could be rebuilt from the header: it reads, with tags 1, 4 and 5.
    static bool carriesKeyAgreement(const std::optional<QByteArray> &sessionHeader);

    static bool adoptsRebuiltSession(const StoredRatchetSession &stored, const E2eSessionHeader &header,
                                     bool namesUnusedPrekey);

private:
    static E2eKeyStore::Step<E2eInboundOutcome> _decryptWithKeys(const E2eKeyStore::Reader &reader,
                                                                 const E2eReceivedCopy &copy,
                                                                 const std::optional<LocalE2eIdentity> &identity,
                                                                 bool storedTried);
    static E2eKeyStore::Step<E2eInboundOutcome> _withStoredSession(const E2eKeyStore::Reader &reader,
                                                                   const E2eReceivedCopy &copy,
                                                                   const StoredRatchetSession &stored);
    static E2eKeyStore::Step<E2eInboundOutcome> _withRebuiltSession(const E2eKeyStore::Reader &reader,
                                                                    const E2eReceivedCopy &copy,
                                                                    const std::optional<StoredRatchetSession> &stored,
                                                                    const std::optional<LocalE2eIdentity> &identity);
};
