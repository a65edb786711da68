/*
 * Turns the media of a message into text and keeps its transcript row in step.
 * transcribeMessageMedia writes "running", enters the message in _running and lets _transcribe
 * fetch the file, recognise it and write "ready". A failure comes back as an exception, is written
 * as "error" through _recordError and is then thrown on. abandonRunning works from the same
 * _running map to close the rows whose work has not ended.
 */
#include "chat/TranscriptionJobs.h"

#include "chat/MessageContentType.h"

#include "transcription/TranscriptionException.h"
#include "transcription/TranscriptionService.h"

TranscriptionJobs::TranscriptionJobs(std::shared_ptr<ChatContext> context, std::shared_ptr<MediaAccess> access,
                                     Recognizer recognizer)
    : _context(std::move(context)), _access(std::move(access)), _recognizer(std::move(recognizer))
{}

QCoro::Task<std::optional<LocalMessageTranscript>> TranscriptionJobs::getMessageTranscript(qint64 messageId)
{
    _context->ensureActive();
    co_return co_await _context->store().getMessageTranscript(messageId);
}

QCoro::Task<> TranscriptionJobs::transcribeMessageMedia(LocalMessage message)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    // Tested before the first write, so a refused message leaves no "running" row behind.
    // _transcribe relies on this test when it dereferences the media reference.
    if (!message.mediaRef() || message.mediaRef()->isEmpty()
        || (message.contentType() != MessageContentType::video && message.contentType() != MessageContentType::voice)) {
        throw TranscriptionException(QStringLiteral("transcription_media_unsupported"));
    }
    co_await context.store().upsertMessageTranscript(message.conversationId(), message.messageId(), offlineEngine,
                                                     QStringLiteral("running"), std::nullopt, std::nullopt,
                                                     std::nullopt);
    context.ensureActive();
    context.announceMessages(message.conversationId());
    // A second run for the same message replaces the entry, so the map holds one per message id.
    _running.insert_or_assign(message.messageId(), message.conversationId());
    // The exception is carried out of the catch block because C++ allows no co_await inside a
    // handler, and recording the error has to await the store.
    std::exception_ptr failure;
    try {
        co_await _transcribe(message);
    } catch (...) {
        failure = std::current_exception();
    }
    // Erased after success and failure alike, and ahead of the activity check, so the entry is
    // gone even when that check throws.
    _running.erase(message.messageId());
    context.ensureActive();
    if (failure) {
        // Stands for every exception without a code of its own: a std::runtime_error is recorded
        // as "transcription_failed", yet the caller still receives the original exception from the
        // rethrow below.
        QString code = QStringLiteral("transcription_failed");
        try {
            std::rethrow_exception(failure);
        } catch (const TranscriptionException &error) {
            code = error.code();
        } catch (...) {
        }
        co_await _recordError(message.conversationId(), message.messageId(), code);
        context.ensureActive();
        context.announceMessages(message.conversationId());
        std::rethrow_exception(failure);
    }
    context.announceMessages(message.conversationId());
}

QCoro::Task<> TranscriptionJobs::_transcribe(LocalMessage message)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QString mediaRef = *message.mediaRef();
    const bool video = message.contentType() == MessageContentType::video;
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(mediaRef);
    context.ensureActive();
    // A missing entry, a missing name and a name of blanks all end as an empty string, which then
    // gets a default by content type: "  " for a voice note becomes "voice-note.wav".
    QString fileName = entry && entry->fileName() ? entry->fileName()->trimmed() : QString();
    if (fileName.isEmpty()) {
        fileName = video ? QStringLiteral("video.wav") : QStringLiteral("voice-note.wav");
    }
    // Two awaits, not one inside a conditional expression: GCC 12 destroys such a result twice.
    QString file;
    if (video) {
        file = co_await _access->loadPlayableVideoFile(mediaRef, fileName);
    } else {
        file = co_await _access->loadMediaFile(mediaRef, fileName);
    }
    context.ensureActive();
    const LocalTranscriptionResult result = co_await _recognizer().transcribeMediaFile(file);
    context.ensureActive();
    // Names the engine that the result reports, where the "running" row carried offlineEngine.
    co_await context.store().upsertMessageTranscript(message.conversationId(), message.messageId(), result.engine,
                                                     QStringLiteral("ready"), result.text, result.language,
                                                     std::nullopt);
}

QCoro::Task<> TranscriptionJobs::abandonRunning()
{
    const auto self = shared_from_this();
    // The exchange empties _running first, so the loop walks a map of its own. A transcription
    // that resumes during one of these awaits can erase its entry without disturbing the
    // iteration, and a second call finds nothing left to record.
    for (const auto &[messageId, conversationId] : std::exchange(_running, {})) {
        co_await _recordError(conversationId, messageId, QStringLiteral("transcription_failed"));
    }
}

QCoro::Task<> TranscriptionJobs::_recordError(qint64 conversationId, qint64 messageId, QString code)
{
    co_await _context->store().upsertMessageTranscript(conversationId, messageId, offlineEngine,
                                                       QStringLiteral("error"), std::nullopt, std::nullopt,
                                                       std::move(code));
}
