#pragma once

#include "server/ServerIdentity.h"

// Who sent a request: the account signed in on the connection and its device.
using Caller = ServerIdentity;
