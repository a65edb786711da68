#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The host's answer to the session prompt; in QML RdPermission.Allow and RdPermission.Deny.
namespace RdPermission {
Q_NAMESPACE
QML_ELEMENT

enum RdPermissionDecision { Deny, Allow };
Q_ENUM_NS(RdPermissionDecision)

} // namespace RdPermission

using RdPermissionDecision = RdPermission::RdPermissionDecision;
