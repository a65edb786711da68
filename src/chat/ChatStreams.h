#pragma once

#include "chat/ActiveCallSession.h"
#include "chat/ChatChangeStream.h"
#include "chat/ChatConnectionState.h"

#include <optional>

// The nine changes the chat service raises itself (the tenth, group voice media, is the media
// client's own stream).
struct ChatStreams
{
    ChatChangeEmitter<> conversations;
    ChatChangeEmitter<qint64> messages; // the conversation id
    ChatChangeEmitter<> contacts;
    ChatChangeEmitter<> profile;
    ChatChangeEmitter<> privateNotes;
    ChatChangeEmitter<std::optional<ActiveCallSession>> callState;
    ChatChangeEmitter<> callHistory;
    ChatChangeEmitter<> groupVoiceRooms;
    ChatChangeEmitter<ChatConnectionState> connectionState;

    void closeAll()
    {
        conversations.close();
        messages.close();
        contacts.close();
        profile.close();
        privateNotes.close();
        callState.close();
        callHistory.close();
        groupVoiceRooms.close();
        connectionState.close();
    }
};
