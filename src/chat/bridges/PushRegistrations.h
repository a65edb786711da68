#pragma once

#include <QCoroTask>

// The chat service's touches of the phone push registrations: synced at every attached connection
// and given up when the service is disposed. Both do nothing on the desktop.
namespace PushRegistrations {

void sync();
QCoro::Task<> unregister();

} // namespace PushRegistrations
