#pragma once

#include "chat/ChatConnectionState.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The chat service's connection state as QML sees it.
namespace ConnectionStatus {
Q_NAMESPACE
QML_ELEMENT

enum Value { Connected, Disconnected, Reconnecting };
Q_ENUM_NS(Value)

Value fromChat(ChatConnectionState state);

} // namespace ConnectionStatus
