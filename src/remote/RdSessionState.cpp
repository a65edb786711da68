/*
 * Turns a session state into its fixed name through a switch without a default, with one return
 * per state.
 */
#include "remote/RdSessionState.h"

QString rdSessionStateName(RdSessionState state)
{
    switch (state) {
    case RdSessionState::pending:
        return QStringLiteral("pending");
    case RdSessionState::connecting:
        return QStringLiteral("connecting");
    case RdSessionState::active:
        return QStringLiteral("active");
    case RdSessionState::reconnecting:
        return QStringLiteral("reconnecting");
    case RdSessionState::ended:
        return QStringLiteral("ended");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}
