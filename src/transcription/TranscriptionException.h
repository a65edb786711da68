#pragma once

#include "platform/TalvoError.h"

#include <optional>

// A failure of transcription or of the speech model install: a snake_case code that the screens
// turn into their own text, and optional details. Its text is the code, or "code: details".
class TranscriptionException : public TalvoError
{
public:
    explicit TranscriptionException(const QString &code, std::optional<QString> details = std::nullopt);

    const QString &code() const { return _code; }
    const std::optional<QString> &details() const { return _details; }

    static inline const QString modelMissing = QStringLiteral("transcription_model_missing");
    static inline const QString ffmpegMissing = QStringLiteral("transcription_ffmpeg_missing");
    static inline const QString audioExtractFailed = QStringLiteral("transcription_audio_extract_failed");
    static inline const QString audioDecodeFailed = QStringLiteral("transcription_audio_decode_failed");
    static inline const QString modelDownloadFailed = QStringLiteral("transcription_model_download_failed");
    static inline const QString modelExtractFailed = QStringLiteral("transcription_model_extract_failed");
    static inline const QString modelInvalid = QStringLiteral("transcription_model_invalid");

private:
    QString _code;
    std::optional<QString> _details;
};
