#pragma once

#include "platform/TalvoError.h"

// A broken invariant, e.g. using a store before it was opened.
class StateError : public TalvoError
{
public:
    using TalvoError::TalvoError;
    QString describe() const override { return QStringLiteral("Bad state: ") + message(); }
};
