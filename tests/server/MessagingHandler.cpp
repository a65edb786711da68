#include "server/MessagingHandler.h"

#include "protocol/RequestType.h"

namespace devserver {

namespace {

SendMessageOptions readSend(const RequestReader &r)
{
    SendMessageOptions o;
    o.contentType = r.optionalByte(1).value_or(0);
    o.text = r.optionalText(2);
    o.mediaRef = r.optionalText(3);
    o.replyTo = r.optionalId(4);
    o.forwardFromMessageId = r.optionalId(5);
    o.forwardAuthorUin = r.optionalId(6);
    o.forwardSourceConversationId = r.optionalId(17);
    o.forwardSourceConversationType = r.optionalByte(18);
    o.forwardSourceConversationTitle = r.optionalText(19);
    o.ciphertext = r.optionalBytes(50);
    if (r.has(51)) {
        o.targetDeviceId = r.deviceId(51);
    }
    o.x3dhHeader = r.optionalBytes(52);
    o.clientMessageId = r.optionalText(101);
    return o;
}

} // namespace

MessagingHandler::MessagingHandler(ServerStore &store)
    : FamilyHandler(store), _rules(store)
{
    route(RequestType::sendMessage, [this](const Caller &c, const RequestReader &r) {
        return _rules.sendMessage(c, r.id(102), readSend(r));
    });
    route(RequestType::fetchHistory, [this](const Caller &c, const RequestReader &r) {
        return _rules.fetchHistory(c, r.id(2), r.optionalId(3), r.optionalUint16(4).value_or(50));
    });
    route(RequestType::editMessage, [this](const Caller &c, const RequestReader &r) {
        return _rules.editMessage(c, r.id(2), r.id(3), r.text(4));
    });
    route(RequestType::updateReaction, [this](const Caller &c, const RequestReader &r) {
        return _rules.updateReaction(c, r.id(2), r.id(3), r.text(4), r.byte(5) == 1);
    });
    route(RequestType::deleteMessages, [this](const Caller &c, const RequestReader &r) {
        return _rules.deleteMessages(c, r.id(2), r.idList(3), r.byte(4));
    });
    routeOneWay(RequestType::messageAck, [this](const Caller &c, const RequestReader &r) {
        return _rules.acknowledge(c, r.id(1), r.id(2));
    });
    routeOneWay(RequestType::readReceipt, [this](const Caller &c, const RequestReader &r) {
        return _rules.markRead(c, r.id(1), r.id(2));
    });
    routeOneWay(RequestType::typingStart, [this](const Caller &c, const RequestReader &r) { return _rules.typing(c, r.id(1), true); });
    routeOneWay(RequestType::typingStop, [this](const Caller &c, const RequestReader &r) { return _rules.typing(c, r.id(1), false); });
}

} // namespace devserver
