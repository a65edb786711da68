#pragma once

#include "platform/OrderedJsonObject.h"

#include <QString>

#include <optional>

// The optional values of a state or report file; each is written only when set, in the files' key order.
struct AutomationRunValues
{
    std::optional<QString> uin;
    // State files only.
    std::optional<QString> deviceId;
    std::optional<QString> sessionId;
    std::optional<QString> peerUin;
    std::optional<QString> callId;
    std::optional<QString> roomId;
    std::optional<qint64> conversationId;
    std::optional<int> participantCount;
    std::optional<int> mediaParticipantCount;
    std::optional<bool> relayVerified;
    std::optional<QString> remoteDesktopState;
    std::optional<int> screenWidth;
    std::optional<int> screenHeight;
    std::optional<QString> routeSummary;
    std::optional<bool> fileTransferVerified;
    std::optional<qint64> fileTransferBytes;
    std::optional<QString> fileTransferFileName;
    std::optional<QString> error;
};

// What a state or report file adds after its optional values: the last snapshots the runner holds.
struct AutomationHeldSnapshots
{
    std::optional<OrderedJsonObject> lastCall;
    std::optional<OrderedJsonObject> lastRemoteDesktop;
};

// The state and report objects, keys in the files' order.
namespace AutomationRunDocuments {

OrderedJsonObject state(const QString &scenario, const QString &role, const QString &phase, const QString &timestamp,
                        qint64 pid, const AutomationRunValues &values, const AutomationHeldSnapshots &held);
OrderedJsonObject report(const QString &scenario, const QString &role, bool success, const QString &timestamp,
                         const AutomationRunValues &values, const AutomationHeldSnapshots &held);

} // namespace AutomationRunDocuments
