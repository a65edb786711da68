/*
 * Answers the requests that create, open, extend, recover and delete accounts. The payload is
 * decoded once and handed to one method per frame type, which reads its fields by number, asks the
 * store, and either refuses or replies with the request's frame type plus one. Signing in puts an
 * identity on the connection; approving a link, creating an invite and deleting the account need
 * that identity. A device is linked in three requests: one for the code, one from a signed-in
 * device to approve it, and one to complete it.
 */
#include "server/AccountHandler.h"

#include "platform/Clock.h"
#include "protocol/AuthRequests.h"
#include "protocol/DeleteMessagesEvent.h"
#include "protocol/FrameType.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"
#include "server/RequestGuard.h"
#include "server/ServerConnection.h"
#include "server/ServerErrorCode.h"
#include "server/ServerStore.h"

namespace devserver {

namespace {

using Mode = AuthRequests::Mode;
using Result = AuthRequests::Result;

// Goes into field 20 of every reply to an authenticate frame and tells the client which kind of
// reply it has.
QByteArray resultByte(Result result)
{
    return TlvValue::uint8(quint8(result));
}

// Wrong and expired codes get the same answer, for invite PINs and link codes alike; only the name
// in the text differs.
void refuseInvalidCode(ServerConnection &connection, const QString &what)
{
    RequestGuard::refuse(connection, ServerErrorCode::oneTimeCodeInvalid, what + QStringLiteral(" is invalid or expired."));
}

} // namespace

// Keep this list in step with the switch in handle: a type named here without a case there would
// get no answer at all.
QList<quint8> AccountHandler::requestTypes() const
{
    return {AuthRequests::authenticateFrame, AuthRequests::refreshFrame, AuthRequests::recoverFrame, AuthRequests::oblivionFrame};
}

void AccountHandler::handle(ServerConnection &connection, const ProtocolFrame &frame)
{
    // Decoding runs inside the guard together with the handlers, so an exception from a malformed
    // payload or a missing field passes through the guard as well.
    RequestGuard::run(connection, [&] {
        const TlvMap fields = tlvDecode(frame.payload);
        switch (frame.type) {
        case AuthRequests::authenticateFrame:
            _authenticate(connection, fields);
            break;
        case AuthRequests::refreshFrame:
            _refresh(connection, fields);
            break;
        case AuthRequests::recoverFrame:
            _recover(connection, fields);
            break;
        case AuthRequests::oblivionFrame:
            _deleteAccount(connection, fields);
            break;
        default:
            break;
        }
    });
}

void AccountHandler::_authenticate(ServerConnection &connection, const TlvMap &fields)
{
    // The byte is cast unchecked. A value outside the enum matches no case and drops to the
    // refusal below the switch; every known mode returns before that.
    switch (Mode(fields.required(2, TlvValue::readUint8))) {
    case Mode::resume:
        _resume(connection, fields);
        return;
    case Mode::issueAccount:
        _issueAccount(connection, fields);
        return;
    case Mode::requestLinkCode:
        _requestLinkCode(connection, fields);
        return;
    case Mode::approveLink:
        _approveLink(connection, fields);
        return;
    case Mode::completeLink:
        _completeLink(connection, fields);
        return;
    case Mode::createInvite:
        _createInvite(connection);
        return;
    }
    RequestGuard::refuse(connection, ServerErrorCode::protocolViolation, QStringLiteral("Unknown authentication mode."));
}

void AccountHandler::_resume(ServerConnection &connection, const TlvMap &fields)
{
    const QString accessToken = fields.required(3, TlvValue::readString);
    const auto deviceId = fields.optional(4, TlvValue::bytesToUuid);
    // The device id is optional here, so the check may have to go by the token alone.
    const auto check = _store.accounts().checkAccessToken(accessToken, deviceId);
    switch (check.status) {
    case ServerAccounts::TokenStatus::valid:
        // The client came with a working access token, so the reply holds neither a refresh token
        // nor the recovery secret.
        _replySession(connection, check.identity, false, false);
        return;
    case ServerAccounts::TokenStatus::expired:
        // Expiry has a code of its own, so a client can tell a token it may refresh from a login
        // that is gone; revoked and unknown share one code.
        RequestGuard::refuse(connection, ServerErrorCode::accessExpired, QStringLiteral("Access token expired."));
        return;
    case ServerAccounts::TokenStatus::revoked:
        RequestGuard::refuse(connection, ServerErrorCode::loginInvalid, QStringLiteral("Device revoked."));
        return;
    case ServerAccounts::TokenStatus::unknown:
        RequestGuard::refuse(connection, ServerErrorCode::loginInvalid, QStringLiteral("Session is no longer valid."));
        return;
    }
}

void AccountHandler::_issueAccount(ServerConnection &connection, const TlvMap &fields)
{
    // Both fields are read before the PIN is redeemed, so a request that lacks one of them fails
    // before it touches an invite.
    const QString label = fields.required(5, TlvValue::readString);
    const QString platform = fields.required(6, TlvValue::readString);
    // Only closed registration looks at field 13; otherwise a PIN that is sent along is ignored.
    // An empty PIN counts as a missing one and does not reach redeem.
    if (_store.settings().registrationMode == ServerRegistrationMode::closed) {
        const auto pin = fields.optional(13, TlvValue::readString);
        if (!pin || pin->isEmpty()) {
            RequestGuard::refuse(connection, ServerErrorCode::invitePinRequired, QStringLiteral("An invite PIN is required."));
            return;
        }
        switch (_store.invites().redeem(*pin)) {
        case ServerInvites::Redemption::accepted:
            // Leaves the switch and goes on to create the account; every other outcome has refused
            // and returned.
            break;
        case ServerInvites::Redemption::invalid:
            refuseInvalidCode(connection, QStringLiteral("The invite PIN"));
            return;
        case ServerInvites::Redemption::locked:
            RequestGuard::refuse(connection, ServerErrorCode::tooManyPinAttempts,
                                 QStringLiteral("Too many wrong invite PINs. Try again later."));
            return;
        }
    }
    // The only reply that carries the recovery secret. The flags ask for the refresh token and for
    // the secret.
    _replySession(connection, _store.accounts().create(label, platform), true, true);
}

// Needs no identity, as the asking device has no account yet. Label and platform are kept with the
// link and come back when it is completed.
void AccountHandler::_requestLinkCode(ServerConnection &connection, const TlvMap &fields)
{
    const QString label = fields.required(5, TlvValue::readString);
    const QString platform = fields.required(6, TlvValue::readString);
    const auto &link = _store.linkCodes().request(label, platform);
    connection.sendFields(AuthRequests::authenticateFrame + 1,
                          {{20, resultByte(Result::linkCode)},
                           {10, TlvValue::string(link.code)},
                           {11, TlvValue::string(link.secret)},
                           {12, TlvValue::uint32(quint64(_store.linkCodes().lifetime().count()))}});
}

void AccountHandler::_approveLink(ServerConnection &connection, const TlvMap &fields)
{
    const auto me = RequestGuard::signedIn(connection, _store);
    if (!me) {
        return;
    }
    // Binds the link to the approver's UIN, and that is the account the new device is added to in
    // _completeLink.
    if (!_store.linkCodes().approve(fields.required(7, TlvValue::readString), me->uin)) {
        refuseInvalidCode(connection, QStringLiteral("The link code"));
        return;
    }
    connection.sendFields(AuthRequests::authenticateFrame + 1, {{20, resultByte(Result::linkApproved)}});
}

void AccountHandler::_completeLink(ServerConnection &connection, const TlvMap &fields)
{
    const auto outcome = _store.linkCodes().complete(fields.required(8, TlvValue::readString));
    // Not yet approved is kept apart from a bad code, so the waiting device knows it can ask
    // again.
    if (outcome.status == ServerLinkCodes::Completion::pending) {
        RequestGuard::refuse(connection, ServerErrorCode::linkPending, QStringLiteral("The device link is not approved yet."));
        return;
    }
    // approvedFor is read only for an approved link. Any other outcome gives no identity, and
    // addDevice can come back empty too; both end in the same refusal.
    const auto identity = outcome.status == ServerLinkCodes::Completion::approved
        ? _store.accounts().addDevice(*outcome.link.approvedFor, outcome.link.deviceLabel, outcome.link.platform)
        : std::nullopt;
    if (!identity) {
        refuseInvalidCode(connection, QStringLiteral("The link code"));
        return;
    }
    _replySession(connection, *identity, true, false);
}

void AccountHandler::_createInvite(ServerConnection &connection)
{
    const auto me = RequestGuard::signedIn(connection, _store);
    if (!me) {
        return;
    }
    const auto &invite = _store.invites().create(me->uin);
    connection.sendFields(AuthRequests::authenticateFrame + 1,
                          {{20, resultByte(Result::invite)},
                           {13, TlvValue::string(invite.pin)},
                           {14, TlvValue::uint32(quint64(std::chrono::seconds(ServerInvites::lifetime).count()))}});
}

// Works without a signed-in connection and does not sign it in; the client resumes with the new
// access token for that.
void AccountHandler::_refresh(ServerConnection &connection, const TlvMap &fields)
{
    const QString refreshToken = fields.required(2, TlvValue::readString);
    const QString deviceId = fields.required(3, TlvValue::bytesToUuid);
    const auto check = _store.accounts().refresh(refreshToken, deviceId);
    if (check.status != ServerAccounts::TokenStatus::valid) {
        // One code for every failure, as none of these tokens can be used again; only the text
        // sets a revoked device apart.
        RequestGuard::refuse(connection, ServerErrorCode::refreshInvalid,
                             check.status == ServerAccounts::TokenStatus::revoked ? QStringLiteral("Device revoked.")
                                                                                   : QStringLiteral("The refresh token is no longer valid."));
        return;
    }
    // Looked up after the refresh, so the reply holds the tokens the store has now.
    const ServerDevice *device = _store.accounts().findDevice(deviceId);
    connection.sendFields(AuthRequests::refreshFrame + 1, {{2, TlvValue::string(device->accessToken)}, {3, TlvValue::string(device->refreshToken)}});
}

void AccountHandler::_recover(ServerConnection &connection, const TlvMap &fields)
{
    const qint64 uin = fields.required(1, TlvValue::readUint64);
    const QString secret = fields.required(2, TlvValue::readString);
    const QString label = fields.required(3, TlvValue::readString);
    const QString platform = fields.required(4, TlvValue::readString);
    const auto identity = _store.accounts().recover(uin, secret, label, platform);
    if (!identity) {
        // The text does not say which of the two was wrong, so an answer does not reveal whether a
        // UIN exists.
        RequestGuard::refuse(connection, ServerErrorCode::permissionDenied, QStringLiteral("The UIN or the recovery secret is wrong."));
        return;
    }
    // A recovery signs the connection in by itself and does not go through _replySession. Fields 2
    // to 6 mean the same as in a session reply, but the result byte and the recovery secret are
    // left out.
    connection.setIdentity(*identity);
    const ServerDevice *device = _store.accounts().findDevice(identity->deviceId);
    connection.sendFields(AuthRequests::recoverFrame + 1,
                          {{2, TlvValue::uuidToBytes(device->sessionId)},
                           {3, TlvValue::string(device->accessToken)},
                           {4, TlvValue::string(device->refreshToken)},
                           {5, TlvValue::uuidToBytes(device->deviceId)},
                           {6, TlvValue::uint64(quint64(identity->uin))}});
}

void AccountHandler::_deleteAccount(ServerConnection &connection, const TlvMap &fields)
{
    const auto me = RequestGuard::signedIn(connection, _store);
    if (!me) {
        return;
    }
    // Checked before anything is removed, so an unconfirmed request changes nothing.
    if (fields.required(2, TlvValue::readUint8) != 1) {
        RequestGuard::refuse(connection, ServerErrorCode::protocolViolation, QStringLiteral("Account deletion must be confirmed."));
        return;
    }
    // The removed devices are kept in a list because the store no longer has them, and the reply
    // and the farewells below still need them.
    const QList<ServerDevice> devices = _store.accounts().remove(me->uin);
    _store.users().remove(me->uin); // nobody finds a deleted account by its username any more
    // What the account wrote goes from every history. Readers there now hear it go, as for any
    // delete for everyone; the others drop it at their next page, or, where no page reaches that
    // far back, when the roster names no peer for their private conversation with the account.
    for (const auto &[conversationId, messageIds] : _store.messages().deleteAllSentBy(me->uin)) {
        // The messages are already out of the store at this point, so a reader who loads the
        // history on hearing this does not get them back.
        _pushDeleted(me->uin, conversationId, messageIds);
    }
    connection.clearIdentity();
    // Sent before the farewells, so the client gets its answer, with the number of devices
    // removed, before the goodbyes go out.
    connection.sendFields(AuthRequests::oblivionFrame + 1, {{2, TlvValue::uint64(quint64(devices.size()))}});
    for (const auto &device : devices) {
        // One-time keys left behind would belong to a device that no longer exists.
        _store.prekeys().forget(device.deviceId);
        _store.connections().goodbyeDevice(device.deviceId, 3, QStringLiteral("Account deleted."), &connection);
    }
    // Those who keep the account among their contacts see it go offline now, not at their next sync.
    QList<qint64> watchers = _store.contacts().ownersOf(me->uin);
    // The deleted account is not told about itself.
    watchers.removeAll(me->uin);
    _store.connections().pushToAccounts(watchers, FrameType::presence, PushEncoder::presence({me->uin, false, std::nullopt}));
}

void AccountHandler::_pushDeleted(qint64 authorUin, qint64 conversationId, const QList<qint64> &messageIds)
{
    const ServerConversation *conversation = _store.conversations().find(conversationId);
    // Without a conversation there is no audience to work out, so nobody is told.
    if (!conversation) {
        return;
    }
    QList<qint64> readers = _store.conversations().audience(*conversation);
    // The author's own devices are about to be told that the account is gone and need no list of
    // its messages.
    readers.removeAll(authorUin);
    const DeleteMessagesEvent event{conversationId, messageIds};
    _store.connections().pushToAccounts(readers, FrameType::deleteMessages,
                                        PushEncoder::deleteMessages(event, authorUin, Clock::instance().now(), 1));
}

void AccountHandler::_replySession(ServerConnection &connection, const ServerIdentity &identity, bool withRefreshToken,
                                   bool withRecoverySecret)
{
    // The identity is set and the device marked as seen before the reply is built, so the
    // connection counts as signed in when the client reads the answer.
    connection.setIdentity(identity);
    _store.accounts().touch(identity);
    const ServerDevice *device = _store.accounts().findDevice(identity.deviceId);
    QList<TlvField> reply{{20, resultByte(Result::session)},
                          {2, TlvValue::uuidToBytes(device->sessionId)},
                          {3, TlvValue::string(device->accessToken)}};
    // Each flag adds one field in its numeric place: 4 comes between the access token and the
    // device id, 9 at the end. Fields that were not asked for are left out, not sent empty.
    if (withRefreshToken) {
        reply.append({4, TlvValue::string(device->refreshToken)});
    }
    reply.append({5, TlvValue::uuidToBytes(device->deviceId)});
    reply.append({6, TlvValue::uint64(quint64(identity.uin))});
    if (withRecoverySecret) {
        reply.append({9, TlvValue::string(_store.accounts().find(identity.uin)->recoverySecret)});
    }
    connection.sendFields(AuthRequests::authenticateFrame + 1, reply);
}

} // namespace devserver
