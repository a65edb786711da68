#pragma once

#include "chat/ChatContext.h"
#include "protocol/LinkPreviewSnapshot.h"

#include <QCoroTask>

#include <optional>

// The link preview of a text about to be encrypted (the server cannot make one for a text it
// cannot read): none when previews are off, the text is blank or the preview cannot be fetched.
QCoro::Task<std::optional<LinkPreviewSnapshot>> resolveEncryptedPmLinkPreview(std::shared_ptr<ChatContext> context,
                                                                              QString text);
