#include "server/ContactHandler.h"

#include "protocol/RequestType.h"

namespace devserver {

ContactHandler::ContactHandler(ServerStore &store)
    : FamilyHandler(store), _rules(store)
{
    route(RequestType::lookupUser, [this](const Caller &c, const RequestReader &r) {
        return _rules.lookupUser(c, r.id(2), r.optionalText(3));
    });
    route(RequestType::updateContact, [this](const Caller &c, const RequestReader &r) {
        return _rules.updateContact(c, r.byte(2), r.id(3));
    });
    route(RequestType::listContacts, [this](const Caller &c, const RequestReader &) { return _rules.listContacts(c); });
    route(RequestType::setCallPrivacyPolicy, [this](const Caller &c, const RequestReader &r) {
        return _rules.setCallPrivacyPolicy(c, r.id(2), r.byte(3));
    });
    route(RequestType::listCallPrivacyPolicies, [this](const Caller &c, const RequestReader &) {
        return _rules.listCallPrivacyPolicies(c);
    });
    route(RequestType::listConversations, [this](const Caller &c, const RequestReader &) { return _rules.listConversations(c); });
    route(RequestType::startPm, [this](const Caller &c, const RequestReader &r) { return _rules.startPm(c, r.id(2)); });
    route(RequestType::deleteConversation, [this](const Caller &c, const RequestReader &r) {
        return _rules.deleteConversation(c, r.id(2));
    });
    route(RequestType::updateProfile, [this](const Caller &c, const RequestReader &r) {
        return _rules.updateProfile(c, {r.optionalText(2), r.optionalText(3), r.optionalText(5)});
    });
}

} // namespace devserver
