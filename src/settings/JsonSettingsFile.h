#pragma once

#include "platform/OrderedJsonObject.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Reads and writes one settings file of the profile: a JSON object, replaced whole on every write.
class JsonSettingsFile
{
public:
    // The file's object; nothing when the file is missing or holds another JSON value.
    // Throws FileSystemException when it cannot be read and FormatException when it is not JSON.
    static std::optional<QJsonObject> read(const QString &path);

    // Replaces the file atomically, so a crash never leaves a cut-off file, with a file only its owner
    // may read. Throws FileSystemException.
    static void write(const QString &path, const OrderedJsonObject &json);
};
