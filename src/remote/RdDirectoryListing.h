#pragma once

#include "platform/OrderedJsonObject.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One entry of a file listing: a root (its label as name) or a child of a listed folder. Immutable.
struct RdFileEntry
{
    QString name;
    QString path;
    bool isDirectory = false;
    // Files only.
    std::optional<qint64> size;
    // Epoch milliseconds; none for roots.
    std::optional<qint64> modifiedAtMs;
    bool isRoot = false;

    // Keys in the order name, path, isDirectory, size, modifiedAtMs, isRoot; none as null.
    OrderedJsonObject toJson() const;
    // Throws FormatException for a value of the wrong JSON type.
    static RdFileEntry fromJson(const QJsonObject &json);

    friend bool operator==(const RdFileEntry &, const RdFileEntry &) = default;
};

// The answer to one listing request: a folder's entries, or the list of roots. Immutable.
struct RdDirectoryListing
{
    // None for the list of roots.
    std::optional<QString> currentPath;
    // One level up while that is still inside the roots.
    std::optional<QString> parentPath;
    QList<RdFileEntry> entries;
    bool isRoots = false;

    // Keys in the order currentPath, parentPath, isRoots, entries; none as null.
    OrderedJsonObject toJson() const;
    // Items of "entries" that are not objects are skipped; a value of the wrong JSON type throws
    // FormatException.
    static RdDirectoryListing fromJson(const QJsonObject &json);

    friend bool operator==(const RdDirectoryListing &, const RdDirectoryListing &) = default;
};

Q_DECLARE_METATYPE(RdFileEntry)
Q_DECLARE_METATYPE(RdDirectoryListing)
