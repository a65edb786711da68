#pragma once

#include "protocol/AccountSession.h"

#include <QCoroTask>

#include <exception>
#include <memory>

class ChatService;

// The scripted scenario runner of an automated run, as the shell drives it. The shell keeps at
// most one from the environment and looks up a persisted one once after its first chat service.
class DesktopAutomationController
{
public:
    virtual ~DesktopAutomationController() = default;

    // Creates (or recovers) the scenario's account and returns its login; a failure is thrown.
    virtual QCoro::Task<AccountSession> provisionSession() = 0;
    // Starts the configured scenario on the chat service, once per process; later calls do nothing.
    virtual QCoro::Task<> attach(std::shared_ptr<ChatService> chat, AccountSession session) = 0;
    // Records the failure and ends the run failed.
    virtual void reportBootstrapFailure(std::exception_ptr error) = 0;

    // The runner the TALVO_DESKTOP_AUTOMATION_* variables configure; none without a valid run.
    static std::shared_ptr<DesktopAutomationController> maybeCreate();
    // The runner of the profile's automation.json; none without that file or a valid run in it. A
    // file that cannot be read or is not a JSON object is thrown.
    static QCoro::Task<std::shared_ptr<DesktopAutomationController>> maybeLoadPersisted();
};
