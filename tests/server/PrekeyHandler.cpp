#include "server/PrekeyHandler.h"

#include "protocol/FrameType.h"
#include "protocol/PrekeyRequests.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"
#include "server/RequestGuard.h"
#include "server/ServerConnection.h"
#include "server/ServerErrorCode.h"
#include "server/ServerStore.h"

namespace devserver {

namespace {

constexpr qsizetype keySize = 32;
constexpr qsizetype signatureSize = 64;

// Keys of the wrong size can never open a session; such an upload is refused whole.
QByteArray key(const TlvMap &fields, quint16 tag, qsizetype size)
{
    const QByteArray value = fields.required(tag, TlvValue::readBytes);
    if (value.size() != size) {
        throw TalvoProtocolException(QStringLiteral("Malformed key in tag %1.").arg(tag), ServerErrorCode::protocolViolation);
    }
    return value;
}

} // namespace

QList<quint8> PrekeyHandler::requestTypes() const
{
    return {PrekeyRequests::uploadPrekeysFrame, PrekeyRequests::fetchPrekeysFrame};
}

void PrekeyHandler::handle(ServerConnection &connection, const ProtocolFrame &frame)
{
    RequestGuard::run(connection, [&] {
        const TlvMap fields = tlvDecode(frame.payload);
        const auto me = RequestGuard::signedIn(connection, _store);
        if (!me) {
            return;
        }
        if (frame.type == PrekeyRequests::uploadPrekeysFrame) {
            _upload(connection, *me, fields);
        } else {
            _fetch(connection, fields);
        }
    });
}

void PrekeyHandler::_upload(ServerConnection &connection, const ServerIdentity &me, const TlvMap &fields)
{
    FetchedPrekeyBundle identity;
    identity.deviceId = me.deviceId;
    identity.identityPublicKey = key(fields, 2, keySize);
    identity.signedPrekeyPublic = key(fields, 3, keySize);
    identity.signedPrekeySignature = key(fields, 4, signatureSize);
    identity.signedPrekeyId = fields.required(5, TlvValue::readUint32);
    identity.identityAgreementPublicKey = key(fields, 7, keySize);
    QList<E2eOneTimePrekey> oneTimePrekeys;
    for (const auto item : TlvValue::parseEmbeddedList(fields.requireField(6))) {
        const TlvMap prekey = fields.nested(item);
        oneTimePrekeys.append({prekey.required(1, TlvValue::readUint32), key(prekey, 2, keySize)});
    }
    const int stock = _store.prekeys().publish(identity, oneTimePrekeys);
    connection.sendFields(PrekeyRequests::uploadPrekeysFrame + 1,
                          {{2, TlvValue::uint32(quint64(stock))}, {3, TlvValue::uint32(quint64(ServerPrekeys::lowStockThreshold))}});
}

void PrekeyHandler::_fetch(ServerConnection &connection, const TlvMap &fields)
{
    const QString deviceId = fields.required(2, TlvValue::bytesToUuid);
    const auto bundle = _store.prekeys().take(deviceId);
    if (!bundle) {
        RequestGuard::refuse(connection, ServerErrorCode::notFound, QStringLiteral("No prekeys for this device."));
        return;
    }
    const int stock = _store.prekeys().stock(deviceId);
    QList<TlvField> reply{{2, TlvValue::uuidToBytes(bundle->deviceId)},
                          {3, bundle->identityPublicKey},
                          {4, bundle->signedPrekeyPublic},
                          {5, bundle->signedPrekeySignature},
                          {6, TlvValue::uint32(bundle->signedPrekeyId)}};
    if (bundle->oneTimePrekeyId && bundle->oneTimePrekeyPublic) {
        reply.append({7, TlvValue::uint32(*bundle->oneTimePrekeyId)});
        reply.append({8, *bundle->oneTimePrekeyPublic});
    }
    reply.append({9, TlvValue::uint32(quint64(stock))});
    reply.append({10, bundle->identityAgreementPublicKey});
    connection.sendFields(PrekeyRequests::fetchPrekeysFrame + 1, reply);
    if (stock < ServerPrekeys::lowStockThreshold) {
        _store.connections().pushToDevice(deviceId, FrameType::prekeyLow,
                                          PushEncoder::prekeyLow(PrekeyLowEvent{deviceId}, quint32(stock),
                                                                 quint32(ServerPrekeys::lowStockThreshold)));
    }
}

} // namespace devserver
