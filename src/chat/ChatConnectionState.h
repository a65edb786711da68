#pragma once

#include <QString>

// How the chat service's link to the server stands, as the connection banner shows it.
enum class ChatConnectionState { connected, disconnected, reconnecting };

// "ChatConnectionState." and the value's name.
QString chatConnectionStateText(ChatConnectionState state);
