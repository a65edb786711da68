#pragma once

#include "protocol/PrekeyMessages.h"
#include "protocol/TalvoProtocolClient.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

// Publishing this device's end-to-end key material and fetching another device's. A thin view of
// one open client; run one request at a time per connection. A request uses the view only until
// it has sent, so the view may be a temporary.
class PrekeyRequests
{
public:
    static constexpr quint8 uploadPrekeysFrame = 144; // reply 145
    static constexpr quint8 fetchPrekeysFrame = 146;  // reply 147

    explicit PrekeyRequests(TalvoProtocolClient &client) : _client(client) {}

    // Publishes the identity keys, the signed prekey and a batch of one-time prekeys (in list order).
    QCoro::Task<UploadPrekeysResult> uploadPrekeys(QByteArray identityAgreementPublicKey, QByteArray identityPublicKey,
                                                   QList<E2eOneTimePrekey> oneTimePrekeys, QByteArray signedPrekeyPublic,
                                                   quint32 signedPrekeyId, QByteArray signedPrekeySignature);
    // The bundle of one device, with one of its one-time prekeys while the server has any. A
    // device id that is not a UUID fails with "Invalid UUID string." before anything is sent.
    QCoro::Task<FetchedPrekeyBundle> fetchPrekeys(QString deviceId);

private:
    TalvoProtocolClient &_client;
};
