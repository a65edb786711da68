#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The data root and the temporary root of one profile, handed to those that keep files there (the
// media cache). Without given roots it follows the active profile at every use, as StoragePaths
// does; two accounts of one process (a test's devices, say) give each their own roots, so that
// nothing of one lands in the other's folders. Immutable.
class ProfileRoots
{
public:
    // The active profile's roots.
    ProfileRoots() = default;
    ProfileRoots(QString dataRoot, QString tempRoot);

    // Each created when missing and kept owner-only; throws FileSystemException when it cannot be.
    QCoro::Task<QString> dataRootDirectory() const;
    QCoro::Task<QString> tempRootDirectory() const;

    bool followsActiveProfile() const { return !_dataRoot; }

    friend bool operator==(const ProfileRoots &, const ProfileRoots &) = default;

private:
    std::optional<QString> _dataRoot;
    std::optional<QString> _tempRoot;
};
