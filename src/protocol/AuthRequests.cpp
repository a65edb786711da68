#include "protocol/AuthRequests.h"

#include "platform/SystemName.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvValue.h"

namespace {

const QString sessionMismatch = QStringLiteral("Unexpected auth result while starting a session.");

QByteArray text(QString value)
{
    return TlvValue::string(value);
}

} // namespace

QString AuthRequests::platform()
{
    return SystemName::current();
}

QCoro::Task<TlvMap> AuthRequests::_authenticate(Mode mode, QList<TlvField> fields, Result expected, QString unexpectedText)
{
    fields.prepend({2, TlvValue::uint8(quint8(mode))});
    const TlvMap reply = co_await _client.request(authenticateFrame, std::move(fields));
    if (reply.required(20, TlvValue::readUint8) != quint8(expected)) {
        throw TalvoProtocolException(unexpectedText);
    }
    co_return reply;
}

QCoro::Task<AuthSessionResult> AuthRequests::resume(QString accessToken, QString deviceId)
{
    QList<TlvField> fields{{3, text(accessToken)}};
    const QString device = deviceId.trimmed();
    if (!device.isEmpty()) {
        fields.append({4, TlvValue::uuidToBytes(device)});
    }
    const TlvMap reply = co_await _authenticate(Mode::resume, std::move(fields), Result::session, sessionMismatch);
    co_return AuthSessionResult::fromSessionReply(reply);
}

QCoro::Task<AuthSessionResult> AuthRequests::issueAccount(QString deviceLabel, std::optional<QString> invitePin)
{
    QList<TlvField> fields{{5, text(deviceLabel)}, {6, text(platform())}};
    const QString pin = invitePin.value_or(QString()).trimmed();
    if (!pin.isEmpty()) {
        fields.append({13, text(pin)});
    }
    const TlvMap reply = co_await _authenticate(Mode::issueAccount, std::move(fields), Result::session, sessionMismatch);
    co_return AuthSessionResult::fromSessionReply(reply);
}

QCoro::Task<LinkCodeResult> AuthRequests::requestLinkCode(QString deviceLabel)
{
    QList<TlvField> fields{{5, text(deviceLabel)}, {6, text(platform())}};
    const TlvMap reply = co_await _authenticate(Mode::requestLinkCode, std::move(fields), Result::linkCode,
                                                QStringLiteral("Unexpected auth result while requesting a link code."));
    co_return LinkCodeResult::fromTlv(reply);
}

QCoro::Task<> AuthRequests::approveLink(QString linkCode)
{
    QList<TlvField> fields{{7, text(linkCode)}};
    co_await _authenticate(Mode::approveLink, std::move(fields), Result::linkApproved,
                           QStringLiteral("Unexpected auth result while approving the link code."));
}

QCoro::Task<AuthSessionResult> AuthRequests::completeLink(QString linkSecret)
{
    QList<TlvField> fields{{8, text(linkSecret)}};
    const TlvMap reply = co_await _authenticate(Mode::completeLink, std::move(fields), Result::session, sessionMismatch);
    co_return AuthSessionResult::fromSessionReply(reply);
}

QCoro::Task<InvitePinResult> AuthRequests::createInvite()
{
    QList<TlvField> noFields;
    const TlvMap reply = co_await _authenticate(Mode::createInvite, std::move(noFields), Result::invite,
                                                QStringLiteral("Unexpected auth result while creating an invite PIN."));
    co_return InvitePinResult::fromTlv(reply);
}

QCoro::Task<TokenRefreshResult> AuthRequests::refresh(QString refreshToken, QString deviceId)
{
    QList<TlvField> fields{{2, text(refreshToken)}, {3, TlvValue::uuidToBytes(deviceId.trimmed())}};
    const TlvMap reply = co_await _client.request(refreshFrame, std::move(fields));
    co_return TokenRefreshResult::fromTlv(reply);
}

QCoro::Task<AuthSessionResult> AuthRequests::recoverAccount(QString deviceLabel, QString recoverySecret, qint64 uin)
{
    QList<TlvField> fields{{1, TlvValue::uint64(quint64(uin))}, {2, text(recoverySecret)}, {3, text(deviceLabel)}, {4, text(platform())}};
    RequestOptions options{.requestIdTag = recoverRequestIdTag, .replyType = std::nullopt};
    const TlvMap reply = co_await _client.request(recoverFrame, std::move(fields), options);
    co_return AuthSessionResult::fromRecoveryReply(reply);
}

QCoro::Task<qint64> AuthRequests::triggerOblivion()
{
    QList<TlvField> fields{{2, TlvValue::uint8(1)}};
    const TlvMap reply = co_await _client.request(oblivionFrame, std::move(fields));
    co_return reply.required(2, TlvValue::readUint64);
}
