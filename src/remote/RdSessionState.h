#pragma once

#include <QString>

// The life of a remote desktop session.
enum class RdSessionState { pending, connecting, active, reconnecting, ended };

// The value's name ("pending", "active", ...).
QString rdSessionStateName(RdSessionState state);
