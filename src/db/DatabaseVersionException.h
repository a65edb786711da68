#pragma once

#include "platform/TalvoError.h"

// The database file was written by a newer program: its schema is unknown here, so it is
// neither used nor changed.
class DatabaseVersionException : public TalvoError
{
public:
    DatabaseVersionException(int fileVersion, int supportedVersion)
        : TalvoError(QStringLiteral("The database has schema version %1, newer than the version %2 this program "
                                    "knows; it was left unchanged.")
                         .arg(fileVersion)
                         .arg(supportedVersion)),
          _fileVersion(fileVersion), _supportedVersion(supportedVersion)
    {
    }

    int fileVersion() const { return _fileVersion; }
    int supportedVersion() const { return _supportedVersion; }

private:
    int _fileVersion;
    int _supportedVersion;
};
