#include "server/CallHandler.h"

#include "protocol/RequestType.h"

namespace devserver {

CallHandler::CallHandler(ServerStore &store)
    : FamilyHandler(store), _calls(store), _rooms(store)
{
    route(RequestType::startCall, [this](const Caller &c, const RequestReader &r) { return _calls.startCall(c, r.id(2), r.byte(3)); });
    route(RequestType::callAction, [this](const Caller &c, const RequestReader &r) {
        return _calls.callAction(c, r.byte(3), r.text(2));
    });
    route(RequestType::sendCallSignal, [this](const Caller &c, const RequestReader &r) {
        return _calls.sendCallSignal(c, r.text(2), r.byte(3),
                                     {r.optionalText(4), r.optionalText(5), r.optionalText(6), r.optionalUint16(7)});
    });
    route(RequestType::createGroupCallRoom, [this](const Caller &c, const RequestReader &r) { return _rooms.createRoom(c, r.id(2)); });
    route(RequestType::joinGroupCallRoom, [this](const Caller &c, const RequestReader &r) { return _rooms.joinRoom(c, r.text(2)); });
    route(RequestType::leaveGroupCallRoom, [this](const Caller &c, const RequestReader &r) { return _rooms.leaveRoom(c, r.text(2)); });
    route(RequestType::endGroupCallRoom, [this](const Caller &c, const RequestReader &r) { return _rooms.endRoom(c, r.text(2)); });
    route(RequestType::syncGroupCallRoom, [this](const Caller &c, const RequestReader &r) { return _rooms.syncRoom(c, r.id(2)); });
}

} // namespace devserver
