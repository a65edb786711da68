#pragma once

#include <QString>

// The local side of a remote desktop session: the viewer asked for it and sees the other screen,
// the host accepted and shares its own.
enum class RdRole { viewer, host };

// "viewer" or "host".
QString rdRoleName(RdRole role);
