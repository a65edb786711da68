/*
 * Gives a connection state its fixed text; the switch has no default, so a value outside the three
 * enumerators falls through to the unknown text.
 */
#include "chat/ChatConnectionState.h"

QString chatConnectionStateText(ChatConnectionState state)
{
    switch (state) {
    case ChatConnectionState::connected:
        return QStringLiteral("ChatConnectionState.connected");
    case ChatConnectionState::disconnected:
        return QStringLiteral("ChatConnectionState.disconnected");
    case ChatConnectionState::reconnecting:
        return QStringLiteral("ChatConnectionState.reconnecting");
    }
    return QStringLiteral("ChatConnectionState.unknown");
}
