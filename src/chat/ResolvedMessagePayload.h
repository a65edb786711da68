#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a message says once resolved: decrypted from its ciphertext, or its plain fields (which
// give only the first four values).
struct ResolvedMessagePayload
{
    int contentType = 0; // 0 text, 1 image, 2 video, 3 file, 4 voice note
    std::optional<QString> text;
    std::optional<qint64> replyTo;
    std::optional<QString> mediaRef;
    std::optional<QString> mimeType;
    std::optional<qint64> size;
    std::optional<QByteArray> mediaKey; // of end-to-end encrypted media
    std::optional<QString> linkPreviewUrl;
    std::optional<QString> linkPreviewTitle;
    std::optional<QString> linkPreviewDescription;
    std::optional<QString> linkPreviewSiteName;

    friend bool operator==(const ResolvedMessagePayload &, const ResolvedMessagePayload &) = default;
};
