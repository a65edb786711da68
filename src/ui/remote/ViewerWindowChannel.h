#pragma once

#include "ui/shell/AppWindowArguments.h"

#include <QProcessEnvironment>
#include <QString>

// The multi-window layer on Linux: a remote desktop viewer window is a process of this program of
// its own, started with its window argument text in TALVO_WINDOW_ARGUMENTS. A process is main or
// viewer for life, and each has its own profile overrides, stores and database handle.
namespace ViewerWindowChannel {

inline constexpr char variable[] = "TALVO_WINDOW_ARGUMENTS";

// This process's argument text: read from the environment at the first call and removed from it,
// so that no process this one starts inherits it; the same text on every later call.
QString takeArgumentText();

// The text a viewer window is started with: "type" "remote_desktop_viewer" beside the four keys.
QString encode(const RemoteDesktopViewerWindowArguments &arguments);

// The environment for a viewer window's process: the given one with the argument text.
QProcessEnvironment environmentFor(const RemoteDesktopViewerWindowArguments &arguments,
                                   QProcessEnvironment base = QProcessEnvironment::systemEnvironment());

} // namespace ViewerWindowChannel
