#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace devserver {

// A one-to-one call in progress: ringing until the callee accepts, then active. Its media run on
// the device that started it and the device that accepted it.
struct ServerCall
{
    QString callId;
    qint64 conversationId = 0;
    qint64 callerUin = 0;
    QString callerDevice;
    qint64 calleeUin = 0;
    std::optional<QString> calleeDevice; // set when accepted
    int mediaType = 0;
    QDateTime startedAt;

    bool isActive() const { return calleeDevice.has_value(); }
    bool involves(qint64 uin) const { return uin == callerUin || uin == calleeUin; }
    qint64 otherParty(qint64 uin) const { return uin == callerUin ? calleeUin : callerUin; }
};

} // namespace devserver
