#pragma once

#include "server/FamilyHandler.h"
#include "server/rules/MessagingRules.h"

namespace devserver {

class ServerStore;

// Sending, history, edits, reactions, deletions, delivery and read marks, typing.
class MessagingHandler : public FamilyHandler
{
public:
    explicit MessagingHandler(ServerStore &store);

private:
    MessagingRules _rules;
};

} // namespace devserver
