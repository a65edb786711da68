#pragma once

#include "server/FamilyHandler.h"
#include "server/rules/TaskRules.h"

class ServerStore;

// Listing, creating and updating tasks.
class TaskHandler : public FamilyHandler
{
public:
    TaskHandler(ServerStore &store, IdentityLookup identity, PushDelivery &delivery);

private:
    TaskRules _rules;
};
