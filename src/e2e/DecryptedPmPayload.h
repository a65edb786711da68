#pragma once

#include "crypto/SecretBytes.h"

#include <QString>

#include <optional>

// The fields of a private message's plaintext. The same record is what the sender encodes.
struct DecryptedPmPayload
{
    int contentType = 0; // 0 text, 1 image, 2 video, 3 file, 4 voice note
    std::optional<QString> text;
    std::optional<QString> mediaRef;
    std::optional<SecretBytes> mediaKey;
    std::optional<QString> mimeType;
    std::optional<qint64> size;
    std::optional<qint64> replyTo;
    std::optional<QString> linkPreviewUrl;
    std::optional<QString> linkPreviewTitle;
    std::optional<QString> linkPreviewDescription;
    std::optional<QString> linkPreviewSiteName;

    friend bool operator==(const DecryptedPmPayload &, const DecryptedPmPayload &) = default;
};
