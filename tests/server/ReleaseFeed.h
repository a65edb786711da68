#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace devserver {

class MediaEndpoint;

// A release feed on the media endpoint: "<folder>/release.json" and the installer beside it, the
// feed's Windows artifact filled in with the installer's name, size and lower-case SHA-256.
class ReleaseFeed
{
public:
    static inline const QString folder = QStringLiteral("/updates");

    // A feed of this version and build on the "alpha" channel offering the installer under the file name.
    static QJsonObject feed(const QString &appVersion, qint64 buildNumber, const QString &file, const QByteArray &installer);
    // The feed with one field of its Windows artifact changed, or removed for an undefined value.
    static QJsonObject withArtifactField(QJsonObject feed, const QString &key, const QJsonValue &value);
    // Serves the feed and the installer; the feed's base address.
    static QString publish(MediaEndpoint &media, const QJsonObject &feed, const QString &file, const QByteArray &installer);
    // Serves a feed body as it is (a broken one, say); the base address.
    static QString publishBody(MediaEndpoint &media, const QByteArray &body, int status = 200);
    static QString baseUrl(const MediaEndpoint &media);
};

} // namespace devserver
