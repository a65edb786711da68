#pragma once

#include "protocol/TlvMap.h"

#include <QString>

// A device link waiting for approval: the code the new device shows and the secret it keeps to
// complete the link.
struct LinkCodeResult
{
    QString linkCode;
    QString linkSecret;
    quint32 lifetimeSeconds = 0;

    static LinkCodeResult fromTlv(const TlvMap &fields);

    friend bool operator==(const LinkCodeResult &, const LinkCodeResult &) = default;
};
