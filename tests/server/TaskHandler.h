#pragma once

#include "server/FamilyHandler.h"
#include "server/rules/TaskRules.h"

namespace devserver {

class ServerStore;

// Listing, creating and updating tasks.
class TaskHandler : public FamilyHandler
{
public:
    explicit TaskHandler(ServerStore &store);

private:
    TaskRules _rules;
};

} // namespace devserver
