#include "protocol/PrekeyRequests.h"

#include "protocol/TlvValue.h"

QCoro::Task<UploadPrekeysResult> PrekeyRequests::uploadPrekeys(QByteArray identityAgreementPublicKey, QByteArray identityPublicKey,
                                                               QList<E2eOneTimePrekey> oneTimePrekeys, QByteArray signedPrekeyPublic,
                                                               quint32 signedPrekeyId, QByteArray signedPrekeySignature)
{
    QList<TlvField> fields{{2, identityPublicKey},
                           {3, signedPrekeyPublic},
                           {4, signedPrekeySignature},
                           {5, TlvValue::uint32(signedPrekeyId)},
                           {6, E2eOneTimePrekey::encodeList(oneTimePrekeys)},
                           {7, identityAgreementPublicKey}};
    const TlvMap reply = co_await _client.request(uploadPrekeysFrame, std::move(fields));
    reply.required(2, TlvValue::readUint32); // the server's stock figures: checked, not kept
    reply.required(3, TlvValue::readUint32);
    UploadPrekeysResult accepted;
    co_return accepted;
}

QCoro::Task<FetchedPrekeyBundle> PrekeyRequests::fetchPrekeys(QString deviceId)
{
    QList<TlvField> fields{{2, TlvValue::uuidToBytes(deviceId)}};
    const TlvMap reply = co_await _client.request(fetchPrekeysFrame, std::move(fields));
    co_return FetchedPrekeyBundle::fromTlv(reply);
}
