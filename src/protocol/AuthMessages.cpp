#include "protocol/AuthMessages.h"

#include "protocol/TlvValue.h"

namespace {

QString decimalUin(QByteArrayView value)
{
    return QString::number(TlvValue::readUint64(value));
}

} // namespace

AuthSessionResult AuthSessionResult::fromSessionReply(const TlvMap &fields)
{
    // Read in this order, so that of several missing tags the first one here is reported.
    AuthSessionResult r;
    r.sessionId = fields.required(2, TlvValue::bytesToUuid);
    r.deviceId = fields.required(5, TlvValue::bytesToUuid);
    r.accessToken = fields.required(3, TlvValue::readString);
    r.refreshToken = fields.optional(4, TlvValue::readString);
    r.uin = fields.required(6, decimalUin);
    r.recoverySecret = fields.optional(9, TlvValue::readString);
    return r;
}

AuthSessionResult AuthSessionResult::fromRecoveryReply(const TlvMap &fields)
{
    AuthSessionResult r;
    r.sessionId = fields.required(2, TlvValue::bytesToUuid);
    r.accessToken = fields.required(3, TlvValue::readString);
    r.refreshToken = fields.required(4, TlvValue::readString);
    r.deviceId = fields.required(5, TlvValue::bytesToUuid);
    r.uin = fields.required(6, decimalUin);
    return r;
}

InvitePinResult InvitePinResult::fromTlv(const TlvMap &fields)
{
    InvitePinResult r;
    r.pin = fields.required(13, TlvValue::readString);
    r.lifetimeSeconds = fields.required(14, TlvValue::readUint32);
    return r;
}

LinkCodeResult LinkCodeResult::fromTlv(const TlvMap &fields)
{
    LinkCodeResult r;
    r.linkCode = fields.required(10, TlvValue::readString);
    r.linkSecret = fields.required(11, TlvValue::readString);
    r.lifetimeSeconds = fields.required(12, TlvValue::readUint32);
    return r;
}

TokenRefreshResult TokenRefreshResult::fromTlv(const TlvMap &fields)
{
    TokenRefreshResult r;
    r.accessToken = fields.required(2, TlvValue::readString);
    r.refreshToken = fields.required(3, TlvValue::readString);
    return r;
}
