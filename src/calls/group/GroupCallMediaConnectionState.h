#pragma once

// How far the group voice media of the current room is. Compared by identity only; never stored or
// sent as a number.
enum class GroupCallMediaConnectionState { idle, connecting, connected, reconnecting, disconnecting, failed };
