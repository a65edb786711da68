/*
 * Keeps the known facts of a media reference in one Fields value, which the constructor takes over
 * and const accessors expose. There are no setters: a change means copying fields(), editing the
 * copy and building a new entry from it.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// What is known locally about one media reference. Immutable.
class LocalMediaEntry
{
public:
    struct Fields
    {
        QString mediaRef{};
        // From here on an absent value means not known, which stays distinct from a size of zero
        // or an empty name.
        std::optional<QString> mimeType{};
        std::optional<qint64> fileSize{};
        std::optional<QString> fileName{};
        std::optional<QString> localPath{};
        std::optional<QByteArray> e2eMediaKey{};
        std::optional<int> imageWidth{};
        std::optional<int> imageHeight{};
        std::optional<QString> previewPath{};

        bool operator==(const Fields &) const = default;
    };

    LocalMediaEntry() = default;
    explicit LocalMediaEntry(Fields fields) : _fields(std::move(fields)) {}

    // The accessors return references into this entry, so a caller that outlives it must take a
    // copy.
    const QString &mediaRef() const { return _fields.mediaRef; }
    const std::optional<QString> &mimeType() const { return _fields.mimeType; }
    const std::optional<qint64> &fileSize() const { return _fields.fileSize; }
    const std::optional<QString> &fileName() const { return _fields.fileName; }
    const std::optional<QString> &localPath() const { return _fields.localPath; }
    const std::optional<QByteArray> &e2eMediaKey() const { return _fields.e2eMediaKey; }
    const std::optional<int> &imageWidth() const { return _fields.imageWidth; }
    const std::optional<int> &imageHeight() const { return _fields.imageHeight; }
    const std::optional<QString> &previewPath() const { return _fields.previewPath; }

    // The blob is encrypted with e2eMediaKey.
    bool isE2eEncrypted() const { return _fields.e2eMediaKey.has_value() && !_fields.e2eMediaKey->isEmpty(); }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    // Compares field by field: an absent key and an empty one differ here, though isE2eEncrypted()
    // is false for both.
    bool operator==(const LocalMediaEntry &) const = default;

private:
    Fields _fields;
};
