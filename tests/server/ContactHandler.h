#pragma once

#include "server/FamilyHandler.h"
#include "server/rules/ContactRules.h"

namespace devserver {

class ServerStore;

// Lookups, contacts, call privacy, the roster, private conversations and the own profile.
class ContactHandler : public FamilyHandler
{
public:
    explicit ContactHandler(ServerStore &store);

private:
    ContactRules _rules;
};

} // namespace devserver
