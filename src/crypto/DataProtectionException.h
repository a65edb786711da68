#pragma once

#include "platform/TalvoError.h"

// Protected data could not be protected or read back: the per-user key is missing or unsafe, or the
// data was altered or protected under another key. Never a reason to make a new key.
class DataProtectionException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
