#pragma once

#include <QString>

// A viewer's request, on the host, to reach its files.
struct RdFileAccessRequest
{
    QString peerName;

    friend bool operator==(const RdFileAccessRequest &, const RdFileAccessRequest &) = default;
};
