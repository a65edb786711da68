#pragma once

#include "InstanceHost.h"

#include <QString>

// Steps that roads through the program share.
namespace RoadSteps {

// Onboards a new account and waits for the home screen: its UIN, empty (with the reason logged)
// when a step did not happen within the time.
QString onboard(InstanceHost &host, int timeoutMs);

} // namespace RoadSteps
