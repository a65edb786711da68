#pragma once

// How soon a viewer window's process draws what changed. The window shows a remote screen that
// changes with every frame, and a frame waits for nothing but its turn on the screen: Qt on X11
// otherwise leaves a few milliseconds of idle time between asking for a redraw and drawing
// (QT_QPA_UPDATE_IDLE_TIME, 5 ms, in practice twice that once the GUI thread has slept on a busy
// machine), which for this window is only latency.
namespace ViewerWindowPacing {

// Draws each asked-for redraw at once, unless the user has set the idle time. Qt reads it when
// a window first asks for a redraw, so this runs before this process's first window shows.
void drawWithoutIdleTime();

} // namespace ViewerWindowPacing
