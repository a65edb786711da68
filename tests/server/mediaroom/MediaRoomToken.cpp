/*
 * Makes and checks HS256 JSON Web Tokens that let an identity join a room. sign() writes the grant
 * as claims and signs the encoded header and claims; verify() goes the other way and turns the
 * claims back into a grant once form, algorithm, signature, issuer and validity have passed, in
 * that order. Both sides go through the same signature() helper, so they must share the same key.
 * A failed check ends verify() with a reason and no grant.
 */
#include "server/mediaroom/MediaRoomToken.h"

#include "crypto/HmacSha256.h"
#include "crypto/SecureRandom.h"
#include "server/ServerSecrets.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace devserver {

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encodePart(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(base64Url);
}

std::optional<QJsonObject> decodePart(const QByteArray &part)
{
    // Without the abort flag Qt skips characters outside the alphabet, and a damaged part could
    // still decode to something. Decoded bytes that are not JSON give a null document, which the
    // object check below turns away.
    const auto decoded = QByteArray::fromBase64Encoding(part, base64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

QByteArray signature(const QByteArray &signedPart, const MediaRoomKey &key)
{
    // The HMAC key is the secret's text as it stands, not the bytes its base64 form would decode
    // to.
    return HmacSha256::mac(SecretBytes(key.secret.toUtf8()), signedPart).toBase64(base64Url);
}

MediaRoomTokenCheck refused(const QString &why)
{
    return {std::nullopt, why};
}

} // namespace

MediaRoomKey MediaRoomKey::generate()
{
    // Six random bytes give 12 hex digits, so the API key has 15 characters; the 32 bytes of the
    // secret become 43 base64url characters without padding.
    return {QStringLiteral("API") + QString::fromLatin1(SecureRandom::instance().bytes(6).toHex()),
            QString::fromLatin1(SecureRandom::instance().bytes(32).toBase64(base64Url))};
}

QString MediaRoomToken::sign(const MediaRoomGrant &grant, const MediaRoomKey &key)
{
    QJsonObject attributes;
    for (auto it = grant.attributes.begin(); it != grant.attributes.end(); ++it) {
        attributes.insert(it.key(), it.value());
    }
    const QJsonObject claims{
        {QStringLiteral("iss"), key.apiKey},
        {QStringLiteral("sub"), grant.identity},
        {QStringLiteral("nbf"), grant.notBefore.toSecsSinceEpoch()},
        {QStringLiteral("exp"), grant.expires.toSecsSinceEpoch()},
        {QStringLiteral("video"), QJsonObject{{QStringLiteral("room"), grant.room}, {QStringLiteral("roomJoin"), grant.roomJoin}}},
        {QStringLiteral("attributes"), attributes},
    };
    const QByteArray signedPart =
        encodePart({{QStringLiteral("alg"), QStringLiteral("HS256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}}) + '.'
        + encodePart(claims);
    return QString::fromLatin1(signedPart + '.' + signature(signedPart, key));
}

MediaRoomTokenCheck MediaRoomToken::verify(const QString &token, const MediaRoomKey &key, const QDateTime &now)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3) {
        return refused(QStringLiteral("malformed token"));
    }
    const auto header = decodePart(parts[0]);
    const auto claims = decodePart(parts[1]);
    if (!header || !claims) {
        return refused(QStringLiteral("malformed token"));
    }
    // The algorithm is fixed: a token naming another (or none) is refused before its signature is looked at.
    if (header->value(QStringLiteral("alg")).toString() != QStringLiteral("HS256")) {
        return refused(QStringLiteral("unsupported signing algorithm"));
    }
    // The signature is computed over the parts as received, not over re-encoded JSON, so the
    // token's own key order and spacing do not matter.
    if (!ServerSecrets::equal(QString::fromLatin1(parts[2]),
                              QString::fromLatin1(signature(parts[0] + '.' + parts[1], key)))) {
        return refused(QStringLiteral("invalid signature"));
    }
    if (claims->value(QStringLiteral("iss")).toString() != key.apiKey) {
        return refused(QStringLiteral("unknown API key"));
    }
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    MediaRoomGrant grant;
    // Times are whole seconds, so a grant signed with milliseconds does not come back equal. With
    // nbf 100 and exp 200 the token holds from second 100 through 199. A missing nbf reads as 0
    // and passes, while a missing exp is refused by the isDouble() check.
    grant.notBefore = QDateTime::fromSecsSinceEpoch(qint64(claims->value(QStringLiteral("nbf")).toDouble()));
    grant.expires = QDateTime::fromSecsSinceEpoch(qint64(claims->value(QStringLiteral("exp")).toDouble()));
    if (!claims->value(QStringLiteral("exp")).isDouble() || grant.expires.toSecsSinceEpoch() <= nowSeconds) {
        return refused(QStringLiteral("token expired"));
    }
    if (grant.notBefore.toSecsSinceEpoch() > nowSeconds) {
        return refused(QStringLiteral("token not valid yet"));
    }
    grant.identity = claims->value(QStringLiteral("sub")).toString();
    const QJsonObject video = claims->value(QStringLiteral("video")).toObject();
    grant.room = video.value(QStringLiteral("room")).toString();
    grant.roomJoin = video.value(QStringLiteral("roomJoin")).toBool();
    // Missing or wrongly typed claims read as an empty string or false, so they end up here too.
    if (grant.identity.isEmpty() || grant.room.isEmpty() || !grant.roomJoin) {
        return refused(QStringLiteral("token grants no room join"));
    }
    const QJsonObject attributes = claims->value(QStringLiteral("attributes")).toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        // An attribute whose value is not a string is kept with an empty value.
        grant.attributes.insert(it.key(), it.value().toString());
    }
    return {grant, QString()};
}

} // namespace devserver
