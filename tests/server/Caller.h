#pragma once

#include "server/ServerIdentity.h"

namespace devserver {

// Who sent a request: the account signed in on the connection and its device.
using Caller = ServerIdentity;

} // namespace devserver
