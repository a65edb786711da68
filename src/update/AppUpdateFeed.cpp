/*
 * Turns the release feed's JSON into a check result. parse() walks down to the Windows artifact,
 * insists on its file path, and fills other missing fields from this build's own identity or with
 * empty values. It then joins the download address and compares versions. A field of the wrong
 * type throws, while a null counts as missing.
 */
#include "update/AppUpdateFeed.h"

#include "platform/FormatException.h"
#include "settings/StoragePaths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <array>
#include <cmath>

namespace AppUpdateFeed {

namespace {

const QString missingArtifact = QStringLiteral("Release artifact is missing for windows.");

QJsonObject objectAt(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    // A gap at either level, "artifacts" or "windows", gives the same message: there is no
    // installer for this platform.
    if (value.isUndefined() || value.isNull()) {
        throw FormatException(missingArtifact);
    }
    if (!value.isObject()) {
        throw FormatException(QStringLiteral("Release feed field %1 is not an object.").arg(key));
    }
    return value.toObject();
}

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    // A wrong type is an error rather than a missing value, so a malformed feed does not quietly
    // get the defaults.
    if (!value.isString()) {
        throw FormatException(QStringLiteral("Release feed field %1 is not a text.").arg(key));
    }
    return value.toString();
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    // The finite check comes before the cast below, since converting an infinite or NaN double to
    // an integer is undefined. The cast drops a fraction: 12.9 becomes 12.
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        throw FormatException(QStringLiteral("Release feed field %1 is not a number.").arg(key));
    }
    return qint64(value.toDouble());
}

std::array<qint64, 3> versionParts(const QString &version)
{
    std::array<qint64, 3> parts{0, 0, 0};
    const QStringList texts = version.split(QLatin1Char('.'));
    // Parts past the third are ignored and missing ones stay 0: "1.4" gives 1, 4, 0. "1.4.2-beta"
    // gives the same, because "2-beta" is not a number.
    for (qsizetype i = 0; i < 3 && i < texts.size(); ++i) {
        bool ok = false;
        const qint64 part = texts[i].toLongLong(&ok);
        parts[size_t(i)] = ok ? part : 0;
    }
    return parts;
}

} // namespace

QString currentVersion() { return QStringLiteral(TALVO_VERSION); }
int currentBuild() { return TALVO_BUILD_NUMBER; }
QString currentChannel() { return QStringLiteral("alpha"); }
QString currentProtocol() { return QStringLiteral("v0"); }
QString currentLabel() { return currentVersion() + QLatin1Char('+') + QString::number(currentBuild()); }

QString joinUrl(const QString &base, const QString &path)
{
    // Only one slash is taken from each side: "a/" and "/b" give "a/b", but "a//" and "b" give
    // "a//b".
    const QString left = base.endsWith(QLatin1Char('/')) ? base.chopped(1) : base;
    const QString right = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    return left + QLatin1Char('/') + right;
}

bool isRemoteNewer(const QString &appVersion, qint64 buildNumber)
{
    const auto remote = versionParts(appVersion);
    const auto local = versionParts(currentVersion());
    for (size_t i = 0; i < 3; ++i) {
        // The first part that differs decides, compared as a number: 1.10.0 is newer than 1.9.9,
        // because 10 > 9. An older version with a higher build number is therefore not newer.
        if (remote[i] != local[i]) {
            return remote[i] > local[i];
        }
    }
    // The same version and build as this one is not newer.
    return buildNumber > currentBuild();
}

AppUpdateCheckResult parse(const QByteArray &body, const QString &base)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw FormatException(QStringLiteral("Release feed is not a JSON object."));
    }
    const QJsonObject feed = document.object();
    const QJsonObject windows = objectAt(objectAt(feed, QStringLiteral("artifacts")), QStringLiteral("windows"));
    AppUpdateArtifact artifact;
    artifact.file = optionalText(windows, QStringLiteral("file")).value_or(QString());
    // Catches both a missing path and an empty one; without a path there is nothing to download.
    if (artifact.file.isEmpty()) {
        throw FormatException(QStringLiteral("Release artifact path is empty."));
    }
    // 0 stands for an unknown size: the download then has no length limit from the feed.
    artifact.sizeBytes = optionalInteger(windows, QStringLiteral("sizeBytes")).value_or(0);
    // A missing digest does not fail the check, so the update is still reported;
    // downloadInstaller() is what refuses it.
    artifact.sha256 = optionalText(windows, QStringLiteral("sha256")).value_or(QString());
    // A feed that gives neither version nor build number is taken as this very build, and so is
    // not newer.
    const QString appVersion = optionalText(feed, QStringLiteral("appVersion")).value_or(currentVersion());
    const qint64 buildNumber = optionalInteger(feed, QStringLiteral("buildNumber")).value_or(currentBuild());
    const auto label = optionalText(feed, QStringLiteral("versionLabel"));
    const QString channel = optionalText(feed, QStringLiteral("releaseChannel")).value_or(currentChannel());
    return AppUpdateCheckResult{
        .versionLabel = label.value_or(appVersion + QLatin1Char('+') + QString::number(buildNumber)),
        .releaseChannel = channel,
        .downloadUri = QUrl(joinUrl(base, artifact.file)),
        .isNewer = isRemoteNewer(appVersion, buildNumber),
        .artifact = artifact,
    };
}

QString installerFileName(const QString &file)
{
    // With no slash lastIndexOf() gives -1, so mid(0) keeps the whole name. "win/app.exe" gives
    // "app.exe", and "win/" gives an empty segment.
    const QString segment = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    return StoragePaths::safePlatformFileName(segment, QStringLiteral("talvo-setup.exe"));
}

} // namespace AppUpdateFeed
