#pragma once

#include "InstanceHost.h"

#include <QString>

#include <utility>

// In a test function: a command that must succeed, its answer kept in `answer`.
#define HOST_OK(answer, expression)                                                                                    \
    const HostAnswer answer = (expression);                                                                            \
    QVERIFY2(answer.ok, qPrintable(answer.error))

// Steps that roads through the program share.
namespace RoadSteps {

// Every wait of a road is generous: programs under the sanitizers on a loaded machine.
inline constexpr int stepTimeoutMs = 120000;

// Onboards a new account and waits for the home screen: its UIN, empty (with the reason logged)
// when a step did not happen within the time.
QString onboard(InstanceHost &host, int timeoutMs);
// Onboards both: their UINs, both empty unless both came and differ.
std::pair<QString, QString> onboardBoth(InstanceHost &a, InstanceHost &b, int timeoutMs);
// Leaves the page on top of the window's stack, the way Escape and the back button do, and waits
// until it is gone: whether it went.
bool leavePage(InstanceHost &host, int timeoutMs);
// Opens the Contacts tab, adds the account by UIN there and waits for its row: whether it came.
bool addContact(InstanceHost &host, const QString &uin, int timeoutMs);
// Waits until the open conversation's composer sends nothing (a text, or an attachment for the
// whole of its upload), as a user waits for the send button: whether it came within the time.
bool waitUntilComposerFree(InstanceHost &host, const QJsonValue &conversationId, int timeoutMs = stepTimeoutMs);
// Once the composer is free, types and sends a text on the open conversation's page: whether the
// composer took it (its field emptied).
bool send(InstanceHost &host, const QJsonValue &conversationId, const QString &text);

} // namespace RoadSteps
