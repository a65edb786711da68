#pragma once

#include "chat/ActiveCallSession.h"
#include "platform/OrderedJsonObject.h"
#include "remote/RdSessionSnapshot.h"

#include <optional>

// The call and remote desktop snapshots as the run files and the trace write them; none is
// {"present": false}.
namespace AutomationSnapshotJson {

OrderedJsonObject call(const std::optional<ActiveCallSession> &call);
OrderedJsonObject remoteDesktop(const std::optional<RdSessionSnapshot> &snapshot);
// An ICE server URL's scheme, lower case; the URL as it is when it has no colon or starts with one.
QString iceServerScheme(const QString &url);

} // namespace AutomationSnapshotJson
