#pragma once

// Test signals where a program instance looks for capture devices: a live tone as the default
// microphone and a live moving pattern as the default camera, offered to every GStreamer device
// monitor of the process, so that calls capture on machines without devices. No speaker is
// offered: without one the program plays received audio silently.
namespace HostMediaDevices {

// Once, before the program first captures; later calls do nothing.
void install();

} // namespace HostMediaDevices
