#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Where the active profile keeps its files, and the rules that turn outside texts into safe path parts.
namespace StoragePaths {

// A remote desktop viewer window runs on the profile its opener hands it; set once, before anything touches the disk.
void setRuntimeDesktopProfileOverrides(const std::optional<QString> &profileName,
                                       const std::optional<QString> &profileRoot);

// The profile name, never empty; characters that cannot be part of a file name are replaced by "_".
QString activeProfileName();

// The directory that replaces the per-user locations, when one is set for this window or the environment.
std::optional<QString> desktopProfileRootOverride();

// The profile's data directory (database, saved login, settings, media cache), created when missing,
// owner-only (0700; an existing one is tightened). Throws FileSystemException when it cannot be created
// or restricted.
QCoro::Task<QString> appDataRootDirectory();

// The profile's directory for working files that may be thrown away, created when missing, owner-only
// like the data directory. Without a profile root override it lives in a directory of the system
// temporary directory that only this user can enter. Throws FileSystemException when it cannot be
// created or is not this user's own.
QCoro::Task<QString> appTempRootDirectory();

// The folders under which this program keeps any profile's files: the profile root override when one
// is set, the per-user folder of every profile's data root and the folder of every profile's
// temporary root. Nothing is created; a folder may not exist yet.
QStringList programFolders();

// The text made usable as exactly one path segment: percent-encoded, "item" when blank, and never
// "." or "..".
QString safeStoragePathSegment(const QString &text);

// The base name of a file name made valid on Windows; the fallback (returned as given) when nothing is left.
QString safePlatformFileName(const QString &name, const QString &fallback = QStringLiteral("attachment"));

} // namespace StoragePaths
