#pragma once

#include <QString>

// The stream quality the viewer asks of the host, in the menu's order. `automatic` lifts the cap.
enum class RdQualityPreset { automatic, high, medium, low };

// The maximum video bit rate of a preset in bits per second; 0 for no cap.
int rdQualityMaxBitrate(RdQualityPreset preset);
