#pragma once

#include "server/ServerSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace devserver {

// Payloads of the frames the server itself sends: the greeting reply, error frames and its goodbye.
class ServerFrames
{
public:
    static QByteArray helloReply(const ServerSettings &settings);
    // Error frames 3, 18, 21 and 255 carry their code and message under different tags.
    static QByteArray error(quint8 errorType, std::optional<int> code, std::optional<QString> message);
    static QByteArray goodbye(std::optional<int> reason, std::optional<QString> text);
};

} // namespace devserver
