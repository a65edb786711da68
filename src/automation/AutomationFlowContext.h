#pragma once

#include "automation/AutomationRecorder.h"
#include "automation/AutomationServices.h"
#include "automation/AutomationWaits.h"
#include "protocol/AccountSession.h"

// What a scenario works with: the run's files, its waits, the services and the signed-in account.
struct AutomationFlowContext
{
    AutomationRecorder &recorder;
    const AutomationWaits &waits;
    AutomationServices &services;
    const AccountSession &session;

    const QString &role() const { return recorder.config().role; }
};
