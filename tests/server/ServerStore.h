#pragma once

#include "server/CallSettings.h"
#include "server/ServerSettings.h"
#include "server/state/CallRegistry.h"
#include "server/state/ContactBook.h"
#include "server/state/ConversationStore.h"
#include "server/state/GroupCallRegistry.h"
#include "server/state/MessageLog.h"
#include "server/state/TaskStore.h"
#include "server/state/UserDirectory.h"

// The development server's state, shared by its request handlers.
class ServerStore
{
public:
    const ServerSettings &settings() const { return _settings; }
    void setRegistrationMode(ServerRegistrationMode mode) { _settings.registrationMode = mode; }
    void setMediaBaseUrl(std::optional<QString> url) { _settings.mediaBaseUrl = std::move(url); }

    CallSettings &callSettings() { return _callSettings; }

    UserDirectory &users() { return _users; }
    ContactBook &contacts() { return _contacts; }
    ConversationStore &conversations() { return _conversations; }
    MessageLog &messages() { return _messages; }
    TaskStore &tasks() { return _tasks; }
    CallRegistry &calls() { return _calls; }
    GroupCallRegistry &rooms() { return _rooms; }

private:
    ServerSettings _settings;
    CallSettings _callSettings;
    UserDirectory _users;
    ContactBook _contacts;
    ConversationStore _conversations;
    MessageLog _messages;
    TaskStore _tasks;
    CallRegistry _calls;
    GroupCallRegistry _rooms;
};
