/*
 * Turns a settings file into a JSON object and back, keeping "no settings yet" apart from
 * "settings that cannot be read".
 */
#include "settings/JsonSettingsFile.h"

#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

std::optional<QJsonObject> JsonSettingsFile::read(const QString &path)
{
    QFile file(path);
    // Checked before opening, so that a first start without a file is not reported as an error.
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Cannot open file: ") + file.errorString(), path);
    }
    const QByteArray bytes = file.readAll();
    // readAll reports no failure through its result; without this check a partly read file would
    // pass for the whole.
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemException(QStringLiteral("Cannot read file: ") + file.errorString(), path);
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(QStringLiteral("Settings file is not JSON: ") + error.errorString());
    }
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

void JsonSettingsFile::write(const QString &path, const OrderedJsonObject &json)
{
    PrivateFile::write(path, json.toCompactJson());
}
