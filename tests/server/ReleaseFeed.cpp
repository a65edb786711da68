#include "server/ReleaseFeed.h"

#include "server/MediaEndpoint.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace devserver {

QJsonObject ReleaseFeed::feed(const QString &appVersion, qint64 buildNumber, const QString &file, const QByteArray &installer)
{
    const QJsonObject windows{{QStringLiteral("file"), file},
                              {QStringLiteral("sizeBytes"), double(installer.size())},
                              {QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())}};
    return QJsonObject{{QStringLiteral("appVersion"), appVersion},
                       {QStringLiteral("buildNumber"), double(buildNumber)},
                       {QStringLiteral("releaseChannel"), QStringLiteral("alpha")},
                       {QStringLiteral("artifacts"), QJsonObject{{QStringLiteral("windows"), windows}}}};
}

QJsonObject ReleaseFeed::withArtifactField(QJsonObject feed, const QString &key, const QJsonValue &value)
{
    QJsonObject artifacts = feed.value(QStringLiteral("artifacts")).toObject();
    QJsonObject windows = artifacts.value(QStringLiteral("windows")).toObject();
    if (value.isUndefined()) {
        windows.remove(key);
    } else {
        windows.insert(key, value);
    }
    artifacts.insert(QStringLiteral("windows"), windows);
    feed.insert(QStringLiteral("artifacts"), artifacts);
    return feed;
}

QString ReleaseFeed::publish(MediaEndpoint &media, const QJsonObject &feed, const QString &file, const QByteArray &installer)
{
    media.servePage(folder + QLatin1Char('/') + file, MediaEndpoint::Page{.body = installer, .contentType = "application/octet-stream"});
    return publishBody(media, QJsonDocument(feed).toJson(QJsonDocument::Compact));
}

QString ReleaseFeed::publishBody(MediaEndpoint &media, const QByteArray &body, int status)
{
    media.servePage(folder + QStringLiteral("/release.json"),
                    MediaEndpoint::Page{.body = body, .contentType = "application/json", .status = status});
    return baseUrl(media);
}

QString ReleaseFeed::baseUrl(const MediaEndpoint &media)
{
    return media.baseUrl().toString() + folder;
}

} // namespace devserver
