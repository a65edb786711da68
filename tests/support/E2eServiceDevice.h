#pragma once

#include "db/LocalDatabase.h"
#include "e2e/DecryptedPmPayload.h"
#include "e2e/E2eServerPort.h"
#include "e2e/E2eService.h"
#include "e2e/EncryptedPmTarget.h"
#include "protocol/AccountSession.h"
#include "support/SeededRandom.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The copy of a message meant for the device; throws when there is none.
const EncryptedPmTarget &copyFor(const QList<EncryptedPmTarget> &copies, const QString &deviceId);

// One signed-in device of an account for end-to-end tests: its own profile database, key store
// and service, reaching the server (or a stand-in) through its own port.
class E2eServiceDevice
{
public:
    E2eServiceDevice(AccountSession session, std::unique_ptr<E2eServerPort> port);
    ~E2eServiceDevice();
    E2eServiceDevice(const E2eServiceDevice &) = delete;
    E2eServiceDevice &operator=(const E2eServiceDevice &) = delete;

    const QString &uin() const { return _session.uin; }
    const QString &deviceId() const { return _session.deviceId; }
    const AccountSession &session() const { return _session; }
    E2eService &service() { return _service; }
    E2eKeyStore &keyStore() { return _service.keyStore(); }
    E2eServerPort &port() { return *_port; }
    LocalDatabase &database() { return _database; }
    // The device's profile database, for a test that looks at or changes rows directly.
    QString databasePath() const { return LocalDatabase::databasePath(_dir.path()); }

    // Blocking helpers for the common steps.
    void bootstrap();
    QList<EncryptedPmTarget> sendText(qint64 conversationId, const QString &peerUin, const QString &text);
    // Decrypts the copy meant for this device and gives its text; throws what decryption throws.
    QString receiveText(const E2eServiceDevice &sender, qint64 conversationId, const EncryptedPmTarget &copy);
    // Stores the message of a copy read here, as the chat layer does once it is read.
    void storeReceived(const E2eServiceDevice &sender, qint64 conversationId, const EncryptedPmTarget &copy,
                       const QString &text);
    std::optional<StoredRatchetSession> storedSession(const QString &peerDeviceId);
    LocalE2eIdentity identity();

    QCoro::Task<DecryptedPmPayload> receive(const E2eServiceDevice &sender, qint64 conversationId,
                                            const EncryptedPmTarget &copy);

private:
    QTemporaryDir _dir;
    LocalDatabase _database{0};
    SeededRandom _random;
    E2eService _service{_database, _random};
    AccountSession _session;
    std::unique_ptr<E2eServerPort> _port;
    qint64 _storedMessages = 0;
};
