#pragma once

#include "remote/HostMethodChannel.h"

#include <QLatin1String>

#include <memory>

// The two named channels of the program's own host code, one of each per process, made when first
// used with the handlers this machine offers: input injection on the X display that DISPLAY names
// when it has XTEST, the clipboard through QClipboard when the process runs a QGuiApplication.
// Without them a channel has no handler, and callers see it missing.
namespace DesktopHostChannels {

inline constexpr QLatin1String remoteName{"talvo.desktop_remote/methods"};
inline constexpr QLatin1String clipboardName{"talvo.desktop_clipboard/methods"};

std::shared_ptr<HostMethodChannel> remote();
std::shared_ptr<HostMethodChannel> clipboard();

// The remote channel's handler for that X display (DISPLAY's when empty), injecting on its first
// screen, the one a host shares; empty without the display or its XTEST.
HostMethodChannel::Handler x11RemoteHandler(const QString &displayName);

} // namespace DesktopHostChannels
