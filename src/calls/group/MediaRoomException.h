#pragma once

#include "platform/TalvoError.h"

// A failure of the group voice media server's room client: a join the server refused or that broke
// off, a connection that was lost, a server that asked the client to leave. The text is the one the
// room reports as its disconnect reason.
class MediaRoomException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
