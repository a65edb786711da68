#pragma once

// The state of the "rd-file" channel as the screens see it.
enum class RdFileChannelState { unavailable, connecting, ready };
