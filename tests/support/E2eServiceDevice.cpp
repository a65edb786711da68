#include "support/E2eServiceDevice.h"

#include "db/MessageStore.h"
#include "support/TestAsync.h"

#include <stdexcept>

E2eServiceDevice::E2eServiceDevice(AccountSession session, std::unique_ptr<E2eServerPort> port)
    : _random(session.deviceId.toUtf8()), _session(std::move(session)), _port(std::move(port))
{
    TestAsync::run(_database.open(QStringLiteral("key"), _dir.path()));
}

E2eServiceDevice::~E2eServiceDevice()
{
    TestAsync::run(_database.close());
}

void E2eServiceDevice::bootstrap()
{
    TestAsync::run(_service.ensureDeviceBootstrap(*_port, _session));
}

QList<EncryptedPmTarget> E2eServiceDevice::sendText(qint64 conversationId, const QString &peerUin, const QString &text)
{
    return TestAsync::run(_service.encryptPmText(*_port, conversationId, peerUin, text, std::nullopt, std::nullopt,
                                                 _session));
}

QCoro::Task<DecryptedPmPayload> E2eServiceDevice::receive(const E2eServiceDevice &sender, qint64 conversationId,
                                                          const EncryptedPmTarget &copy)
{
    return _service.decryptPmMessage(copy.ciphertext, *_port, conversationId, std::nullopt, sender.deviceId(),
                                     sender.uin(), _session, copy.sessionHeader);
}

const EncryptedPmTarget &copyFor(const QList<EncryptedPmTarget> &copies, const QString &deviceId)
{
    for (const EncryptedPmTarget &copy : copies) {
        if (copy.targetDeviceId == deviceId) {
            return copy;
        }
    }
    throw std::runtime_error("no copy for the device");
}

QString E2eServiceDevice::receiveText(const E2eServiceDevice &sender, qint64 conversationId,
                                      const EncryptedPmTarget &copy)
{
    return TestAsync::run(receive(sender, conversationId, copy)).text.value_or(QString());
}

void E2eServiceDevice::storeReceived(const E2eServiceDevice &sender, qint64 conversationId,
                                     const EncryptedPmTarget &copy, const QString &text)
{
    ++_storedMessages;
    const LocalMessage message({.messageId = _storedMessages, .conversationId = conversationId, .seq = _storedMessages,
                                .senderUin = sender.uin(), .textContent = text});
    MessageStore store(_database);
    TestAsync::run(store.storeArrivedMessages(
        {LocalStoredMessageInsert(
            {message, std::nullopt, ReadCopyId::of(sender.deviceId(), copy.ciphertext, conversationId, std::nullopt)})},
        uin()));
}

std::optional<StoredRatchetSession> E2eServiceDevice::storedSession(const QString &peerDeviceId)
{
    return TestAsync::run(keyStore().getRatchetSession(peerDeviceId));
}

LocalE2eIdentity E2eServiceDevice::identity()
{
    const std::optional<LocalE2eIdentity> identity = TestAsync::run(keyStore().getIdentity(_session.deviceId));
    if (!identity) {
        throw std::runtime_error("the device has no identity");
    }
    return *identity;
}
