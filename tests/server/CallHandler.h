#pragma once

#include "server/FamilyHandler.h"
#include "server/rules/CallRules.h"
#include "server/rules/GroupCallRules.h"

namespace devserver {

class ServerStore;

// One-to-one call control and signalling, and group voice rooms.
class CallHandler : public FamilyHandler
{
public:
    explicit CallHandler(ServerStore &store);

private:
    CallRules _calls;
    GroupCallRules _rooms;
};

} // namespace devserver
