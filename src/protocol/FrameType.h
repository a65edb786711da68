#pragma once

#include <QtGlobal>

// Frame types of the server protocol that the connection itself knows. A request's reply is the
// request type plus one unless the request says otherwise.
namespace FrameType {

constexpr quint8 hello = 1;
constexpr quint8 helloReply = 2;
constexpr quint8 error = 3;
constexpr quint8 ping = 4;
constexpr quint8 pong = 5;
constexpr quint8 goodbye = 6;
// Further error frames that some request families answer with.
constexpr quint8 error18 = 18;
constexpr quint8 error21 = 21;
constexpr quint8 serverError = 255;

// Pushes handed to listeners unparsed; each listener parses its own copy.
constexpr quint8 newMessage = 35;
constexpr quint8 readReceipt = 38;
constexpr quint8 typing = 66;
constexpr quint8 presence = 67;
constexpr quint8 edit = 98;
constexpr quint8 reaction = 101;
constexpr quint8 stateEvent = 112;
constexpr quint8 profileNotify = 114;
constexpr quint8 deleteMessages = 129;
constexpr quint8 ignoredPush = 130;
constexpr quint8 prekeyLow = 148;
constexpr quint8 taskNotify = 184;

// Pushes parsed once as they arrive.
constexpr quint8 callEvent = 153;
constexpr quint8 callSignal = 156;
constexpr quint8 groupCallState = 200;
constexpr quint8 groupCallParticipant = 201;

constexpr bool isErrorFrame(quint8 type)
{
    return type == error || type == error18 || type == error21 || type == serverError;
}

constexpr bool isFramePush(quint8 type)
{
    switch (type) {
    case newMessage: case readReceipt: case typing: case presence: case edit: case reaction:
    case stateEvent: case profileNotify: case deleteMessages: case ignoredPush: case prekeyLow: case taskNotify:
        return true;
    default:
        return false;
    }
}

constexpr bool isParsedPush(quint8 type)
{
    return type == callEvent || type == callSignal || type == groupCallState || type == groupCallParticipant;
}

} // namespace FrameType
