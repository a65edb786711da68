#pragma once

#include "chat/ActiveCallSession.h"

#include <QMetaType>

// The call as a QML value: screens hand the current call to the call banner in a QVariant.
Q_DECLARE_METATYPE(ActiveCallSession)
