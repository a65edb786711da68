/*
 * Maps a session side to its name: viewer, otherwise host.
 */
#include "remote/RdRole.h"

QString rdRoleName(RdRole role)
{
    return role == RdRole::viewer ? QStringLiteral("viewer") : QStringLiteral("host");
}
