#pragma once

#include "server/FamilyHandler.h"
#include "server/rules/GroupRules.h"

namespace devserver {

class ServerStore;

// Groups and channels: their parallel requests go to the same rules, each with its kind.
class GroupHandler : public FamilyHandler
{
public:
    explicit GroupHandler(ServerStore &store);

private:
    void _routeBoth(quint8 groupType, quint8 channelType,
                    std::function<RequestOutcome(int kind, const Caller &, const RequestReader &)> run);

    GroupRules _rules;
};

} // namespace devserver
