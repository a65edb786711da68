#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What an avatar stands for. The order is fixed: it selects the background colour.
namespace AppAvatarKind {
Q_NAMESPACE
QML_ELEMENT

enum Value : quint8 { Person, Group, Channel, SavedMessages, Bot };
Q_ENUM_NS(Value)

} // namespace AppAvatarKind
