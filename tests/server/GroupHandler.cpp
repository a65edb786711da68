/*
 * Fills the route table that the base class serves from: an entry reads numbered fields off the
 * request and passes them to one method of the rules. Requests that groups and channels share are
 * registered in pairs with one lambda, which learns from its first argument which kind it serves.
 * Creation and member policies take different fields per kind, so they get routes of their own.
 */
#include "server/GroupHandler.h"

#include "protocol/RequestType.h"

namespace devserver {

// Both routes keep their own copy of run, since the parameter is gone once this returns.
void GroupHandler::_routeBoth(quint8 groupType, quint8 channelType,
                              std::function<RequestOutcome(int, const Caller &, const RequestReader &)> run)
{
    route(groupType, [run](const Caller &c, const RequestReader &r) { return run(ServerConversation::group, c, r); });
    route(channelType, [run](const Caller &c, const RequestReader &r) { return run(ServerConversation::channel, c, r); });
}

GroupHandler::GroupHandler(ServerStore &store)
    : FamilyHandler(store), _rules(store)
{
    // Field 3 may be absent, which creates the group with an empty id list.
    route(RequestType::createGroup, [this](const Caller &c, const RequestReader &r) {
        return _rules.createGroup(c, r.text(2), r.has(3) ? r.embeddedIds(3) : QList<qint64>());
    });
    route(RequestType::createChannel, [this](const Caller &c, const RequestReader &r) { return _rules.createChannel(c, r.text(2)); });
    _routeBoth(RequestType::groupInvite, RequestType::channelInvite, [this](int kind, const Caller &c, const RequestReader &r) {
        return _rules.invite(c, kind, r.id(2), r.id(3));
    });
    _routeBoth(RequestType::groupKick, RequestType::channelRemoveMember, [this](int kind, const Caller &c, const RequestReader &r) {
        return _rules.removeMember(c, kind, r.id(2), r.id(3));
    });
    _routeBoth(RequestType::groupLeave, RequestType::channelUnsubscribe, [this](int kind, const Caller &c, const RequestReader &r) {
        return _rules.leave(c, kind, r.id(2));
    });
    _routeBoth(RequestType::groupUpdate, RequestType::channelUpdate, [this](int kind, const Caller &c, const RequestReader &r) {
        return _rules.setAvatar(c, kind, r.id(2), r.text(4));
    });
    _routeBoth(RequestType::groupSetRole, RequestType::channelSetRole, [this](int kind, const Caller &c, const RequestReader &r) {
        return _rules.setRole(c, kind, r.id(2), r.id(3), r.byte(4));
    });
    _routeBoth(RequestType::listGroupMembers, RequestType::listChannelMembers,
               [this](int kind, const Caller &c, const RequestReader &r) { return _rules.listMembers(c, kind, r.id(2)); });
    // Field 4 is the first flag for a group but the last one for a channel, which passes nothing
    // for the first. A shared lambda in _routeBoth would mix the two up.
    route(RequestType::groupSetMemberPolicy, [this](const Caller &c, const RequestReader &r) {
        return _rules.setMemberPolicy(c, ServerConversation::group, r.id(2), r.id(3), r.optionalFlag(4), r.optionalFlag(5));
    });
    route(RequestType::channelSetMemberPolicy, [this](const Caller &c, const RequestReader &r) {
        return _rules.setMemberPolicy(c, ServerConversation::channel, r.id(2), r.id(3), std::nullopt, r.flag(4));
    });
}

} // namespace devserver
