#pragma once

#include <QString>

// An existing account a remote desktop run signs in to instead of creating one. Immutable.
struct SeedPersona
{
    // "alpha" or "beta".
    QString alias;
    qint64 uin = 0;
    QString recoverySecret;
};

// The seed manifest: {"personas": {"alpha": {"uin", "recoverySecret"}, "beta": {...}}}.
namespace SeedManifest {

// The persona of the role (the viewer's is "alpha", the host's "beta"). Throws StateError for a
// role without a persona or a manifest without it, FormatException for text that is not JSON or a
// UIN that is not a number, FileSystemException when the file cannot be read.
SeedPersona loadPersona(const QString &path, const QString &role);

} // namespace SeedManifest
