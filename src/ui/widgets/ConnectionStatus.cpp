/*
 * Translates the chat state into the enum for QML; a value outside the three named ones counts as
 * disconnected.
 */
#include "ui/widgets/ConnectionStatus.h"

ConnectionStatus::Value ConnectionStatus::fromChat(ChatConnectionState state)
{
    switch (state) {
    case ChatConnectionState::connected:
        return Connected;
    case ChatConnectionState::disconnected:
        return Disconnected;
    case ChatConnectionState::reconnecting:
        return Reconnecting;
    }
    return Disconnected;
}
