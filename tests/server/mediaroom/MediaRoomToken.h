#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace devserver {

// The key pair that the development server signs media room tokens with and its media room server
// checks them against, as a media server's API key and secret.
struct MediaRoomKey
{
    QString apiKey;
    QString secret;

    // A fresh pair from the secure random source.
    static MediaRoomKey generate();
};

// What a token grants: one identity may join one room, with the attributes it carries there.
struct MediaRoomGrant
{
    QString identity;
    QString room;
    bool roomJoin = true;
    QMap<QString, QString> attributes;
    QDateTime notBefore;
    QDateTime expires;

    friend bool operator==(const MediaRoomGrant &, const MediaRoomGrant &) = default;
};

// The outcome of checking a token: its grant, or why it is refused.
struct MediaRoomTokenCheck
{
    std::optional<MediaRoomGrant> grant;
    QString refusal;
};

// Access tokens in the media server's form: JSON Web Tokens signed with HMAC-SHA-256 (HS256), whose
// issuer is the API key, subject the identity, "video" the room and the join permission,
// "attributes" the participant's attributes, and "nbf" / "exp" the validity in epoch seconds.
class MediaRoomToken
{
public:
    static QString sign(const MediaRoomGrant &grant, const MediaRoomKey &key);
    // Checks signature, algorithm, issuer, validity at `now`, identity and room join permission.
    static MediaRoomTokenCheck verify(const QString &token, const MediaRoomKey &key, const QDateTime &now);
};

} // namespace devserver
