#include "support/E2eTestDevice.h"

#include "e2e/E2eIdentityGenerator.h"
#include "e2e/E2eRatchet.h"
#include "e2e/E2eSessionAgreement.h"
#include "e2e/E2eSessionHeader.h"

#include <stdexcept>

E2eTestDevice::E2eTestDevice(QString deviceId, QString uin, const QByteArray &seed)
    : _uin(std::move(uin)), _random(seed)
{
    GeneratedIdentityBundle generated = E2eIdentityGenerator::generateIdentity(deviceId, _random, now());
    _identity = std::move(generated.identity);
    _prekeys = std::move(generated.oneTimePrekeys);
}

QDateTime E2eTestDevice::now()
{
    return QDateTime::fromMSecsSinceEpoch(1700000000000LL);
}

FetchedPrekeyBundle E2eTestDevice::bundle(bool withOneTimePrekey) const
{
    FetchedPrekeyBundle bundle{_identity.deviceId,          _identity.identityPublicKey,
                               _identity.identityAgreementPublicKey, _identity.signedPrekeyPublic,
                               _identity.signedPrekeySignature,      _identity.signedPrekeyId,
                               std::nullopt,                  std::nullopt};
    if (withOneTimePrekey) {
        bundle.oneTimePrekeyId = _prekeys.first().prekeyId;
        bundle.oneTimePrekeyPublic = _prekeys.first().publicKey;
    }
    return bundle;
}

const LocalOneTimePrekey &E2eTestDevice::oneTimePrekey(quint32 id) const
{
    for (const LocalOneTimePrekey &prekey : _prekeys) {
        if (prekey.prekeyId == id)
            return prekey;
    }
    throw std::out_of_range("no such prekey");
}

void E2eTestDevice::openSessionWith(const E2eTestDevice &peer, bool withOneTimePrekey)
{
    setSession(E2eSessionAgreement::createInitiatorRatchetSession(peer.bundle(withOneTimePrekey), _identity,
                                                                  peer.uin(), _random, now()));
}

EncryptedPmTarget E2eTestDevice::send(const QString &peerDeviceId, qint64 conversationId, QByteArrayView payload)
{
    OutboundEncryption out = E2eRatchet::encryptForTarget(_sessions.value(peerDeviceId), _identity, conversationId,
                                                          payload, _random, now());
    setSession(out.session);
    return out.target;
}

RatchetDecryption E2eTestDevice::decryptOnly(const E2eTestDevice &sender, qint64 conversationId,
                                             const EncryptedPmTarget &copy) const
{
    const QString &senderDeviceId = sender.deviceId();
    std::optional<StoredRatchetSession> stored = session(senderDeviceId);
    if (!stored) {
        const E2eSessionHeader header = E2eSessionHeader::parse(copy.sessionHeader);
        std::optional<LocalOneTimePrekey> named;
        if (header.oneTimePrekeyId)
            named = oneTimePrekey(*header.oneTimePrekeyId);
        stored = E2eSessionAgreement::buildInboundSessionFromHeader(header, _identity, senderDeviceId, sender.uin(),
                                                                    named, now());
    }
    const QMap<SkippedKeyId, SecretBytes> saved = skippedKeys(senderDeviceId);
    const auto lookup = [&saved](const SkippedKeyId &id) -> std::optional<SecretBytes> {
        const auto it = saved.constFind(id);
        return it == saved.constEnd() ? std::nullopt : std::optional<SecretBytes>(*it);
    };
    return E2eRatchet::decrypt(copy.ciphertext, conversationId, *stored, senderDeviceId,
                               sender.deviceId() == deviceId() && sender.uin() == uin(), copy.sessionHeader, lookup, now());
}

QByteArray E2eTestDevice::receive(const E2eTestDevice &sender, qint64 conversationId, const EncryptedPmTarget &copy)
{
    RatchetDecryption result = decryptOnly(sender, conversationId, copy);
    QMap<SkippedKeyId, SecretBytes> &saved = _skipped[sender.deviceId()];
    if (result.takenSkippedKey)
        saved.remove(*result.takenSkippedKey);
    for (auto it = result.skippedKeysToSave.cbegin(); it != result.skippedKeysToSave.cend(); ++it)
        saved.insert(it.key(), it.value());
    if (result.session)
        setSession(*result.session);
    return result.plaintext.toByteArray();
}

std::optional<StoredRatchetSession> E2eTestDevice::session(const QString &peerDeviceId) const
{
    const auto it = _sessions.constFind(peerDeviceId);
    return it == _sessions.constEnd() ? std::nullopt : std::optional<StoredRatchetSession>(*it);
}

void E2eTestDevice::setSession(const StoredRatchetSession &session)
{
    _sessions.insert(session.peerDeviceId, session);
}

QMap<SkippedKeyId, SecretBytes> E2eTestDevice::skippedKeys(const QString &peerDeviceId) const
{
    return _skipped.value(peerDeviceId);
}
