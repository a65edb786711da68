#pragma once

#include "calls/VoiceCallErrorCode.h"

#include <QMetaType>

// The calls tests' rows carry error codes; declared here once, as a type may be declared only once
// in a translation unit.
Q_DECLARE_METATYPE(VoiceCallErrorCode)
