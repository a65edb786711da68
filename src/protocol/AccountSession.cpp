#include "protocol/AccountSession.h"

#include "platform/FormatException.h"
#include "platform/JsonFieldReader.h"
#include "protocol/SecretFieldCodec.h"

#include <cmath>

namespace {

const QString documentName = QStringLiteral("Saved login");

int portFrom(double number)
{
    const double port = std::trunc(number);
    if (port < 1 || port > 65535) {
        throw FormatException(QStringLiteral("Saved login server port is out of range."));
    }
    return static_cast<int>(port);
}

} // namespace

AccountSession AccountSession::copyWith(const Changes &changes) const
{
    AccountSession copy = *this;
    copy.accessToken = changes.accessToken.value_or(accessToken);
    copy.deviceId = changes.deviceId.value_or(deviceId);
    copy.refreshToken = changes.refreshToken.value_or(refreshToken);
    copy.registrationClosed = changes.registrationClosed.value_or(registrationClosed);
    copy.sessionId = changes.sessionId.value_or(sessionId);
    copy.uin = changes.uin.value_or(uin);
    return copy;
}

OrderedJsonObject AccountSession::toJson(const SecretFieldCodec &secrets) const
{
    OrderedJsonObject json;
    json.insert(u"uin", uin).insert(u"deviceLabel", deviceLabel).insert(u"mode", provisioningModeName(mode));
    if (!dbKey.isEmpty()) {
        json.insert(u"dbKey", secrets.protect(dbKey));
    }
    json.insert(u"serverHost", serverHost)
        .insert(u"serverPort", serverPort)
        .insert(u"sessionId", sessionId)
        .insert(u"deviceId", deviceId)
        .insert(u"accessToken", secrets.protect(accessToken))
        .insert(u"refreshToken", secrets.protect(refreshToken))
        .insert(u"registrationClosed", registrationClosed);
    if (recoverySecret) {
        json.insert(u"recoverySecret", secrets.protect(*recoverySecret));
    }
    if (lastLinkCode) {
        json.insert(u"lastLinkCode", *lastLinkCode);
    }
    return json;
}

AccountSession AccountSession::fromJson(const QJsonObject &json, const SecretFieldCodec &secrets)
{
    const JsonFieldReader read(json, documentName);
    AccountSession session;
    session.uin = read.requiredString(QStringLiteral("uin"));
    session.deviceLabel = read.requiredString(QStringLiteral("deviceLabel"));
    const QString modeName = read.requiredString(QStringLiteral("mode"));
    const auto mode = provisioningModeFromName(modeName);
    if (!mode) {
        throw FormatException(QStringLiteral("Saved login has an unknown mode \"") + modeName + QStringLiteral("\"."));
    }
    session.mode = *mode;
    if (const auto dbKey = read.optionalString(QStringLiteral("dbKey"))) {
        session.dbKey = secrets.unprotect(*dbKey);
    }
    session.serverHost = read.requiredString(QStringLiteral("serverHost"));
    session.serverPort = portFrom(read.requiredNumber(QStringLiteral("serverPort")));
    session.sessionId = read.requiredString(QStringLiteral("sessionId"));
    session.deviceId = read.requiredString(QStringLiteral("deviceId"));
    session.accessToken = secrets.unprotect(read.requiredString(QStringLiteral("accessToken")));
    session.refreshToken = secrets.unprotect(read.requiredString(QStringLiteral("refreshToken")));
    session.registrationClosed = read.optionalBool(QStringLiteral("registrationClosed")).value_or(false);
    if (const auto secret = read.optionalString(QStringLiteral("recoverySecret"))) {
        session.recoverySecret = secrets.unprotect(*secret);
    }
    session.lastLinkCode = read.optionalString(QStringLiteral("lastLinkCode"));
    return session;
}
