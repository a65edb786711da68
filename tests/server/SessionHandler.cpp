/*
 * Answers the frames that manage the connection itself. A greeting is checked first, and then
 * either marks the connection as greeted and gets the settings in reply, or gets an error and a
 * close.
 */
#include "server/SessionHandler.h"

#include "protocol/FrameType.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "server/ServerConnection.h"
#include "server/ServerFrames.h"
#include "server/ServerStore.h"

namespace devserver {

QList<quint8> SessionHandler::requestTypes() const
{
    // A type added here also needs a case in handle, or it falls to the default and is silently
    // ignored.
    return {FrameType::hello, FrameType::pong, FrameType::goodbye};
}

void SessionHandler::handle(ServerConnection &connection, const ProtocolFrame &frame)
{
    switch (frame.type) {
    case FrameType::hello:
        _greet(connection, frame);
        break;
    case FrameType::goodbye:
        connection.close();
        break;
    default:
        break; // a pong: counted by the connection, nothing to answer
    }
}

void SessionHandler::_greet(ServerConnection &connection, const ProtocolFrame &frame)
{
    try {
        const TlvMap fields = tlvDecode(frame.payload);
        // Fields 1 and 2 must be 0, field 3 must be 3, and field 4 must be exactly 48 bytes long.
        const bool wellFormed = fields.required(1, TlvValue::readUint16) == 0 && fields.required(2, TlvValue::readUint16) == 0
            && fields.required(3, TlvValue::readUint32) == 3 && fields.requireField(4).size() == 48;
        if (!wellFormed) {
            // Thrown to the catch just below, so that a readable but unsupported greeting ends
            // like one that fails to decode.
            throw TalvoProtocolException(QStringLiteral("Unsupported greeting."), TalvoProtocolException::protocolViolation);
        }
    } catch (const std::exception &e) {
        connection.sendError(FrameType::error, TalvoProtocolException::protocolViolation, QString::fromUtf8(e.what()));
        connection.close();
        return;
    }
    connection.setGreeted();
    connection.sendFrame(FrameType::helloReply, ServerFrames::helloReply(_store.settings()));
}

} // namespace devserver
