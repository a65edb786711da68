#pragma once

#include "chat/ChatContext.h"
#include "chat/MediaAccess.h"
#include "db/LocalMessage.h"
#include "db/LocalMessageTranscript.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class TranscriptionService;

// Voice notes and video messages turned into text on the device: the transcript row goes from
// "running" to "ready" or "error" (with the failure's code), each write announced for the
// message's conversation. The media comes through the chat service's media access (the playable
// copy of a video), the text from the offline recogniser.
class TranscriptionJobs : public std::enable_shared_from_this<TranscriptionJobs>
{
public:
    static inline const QString offlineEngine = QStringLiteral("local/offline_asr");

    // The recogniser is asked for at each use (the process-wide one unless a test gives its own).
    using Recognizer = std::function<TranscriptionService &()>;

    TranscriptionJobs(std::shared_ptr<ChatContext> context, std::shared_ptr<MediaAccess> access,
                      Recognizer recognizer);

    // Fails with the transcription's error after recording it; a message that is neither a voice
    // note nor a video with media fails with "transcription_media_unsupported" and stores nothing.
    QCoro::Task<> transcribeMessageMedia(LocalMessage message);
    QCoro::Task<std::optional<LocalMessageTranscript>> getMessageTranscript(qint64 messageId);

    // For the service's disposal, while the store is still open: every transcript still running
    // becomes the error "transcription_failed", since nothing is left to finish it.
    QCoro::Task<> abandonRunning();

private:
    QCoro::Task<> _transcribe(LocalMessage message);
    QCoro::Task<> _recordError(qint64 conversationId, qint64 messageId, QString code);

    // By message id: the conversation of each transcript under way.
    std::map<qint64, qint64> _running;

    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<MediaAccess> _access;
    Recognizer _recognizer;
};
