/*
 * Forwards media requests from message bubbles to the chat service and returns its results
 * unchanged. The three file loads also call announceLoaded() once the file is there, so that
 * others showing the same reference can react; the entry lookup and the on-device check announce
 * nothing. A load that throws passes its exception on and skips the announcement.
 */
#include "ui/conversation/ChatMessageMediaSource.h"

#include "chat/ChatService.h"

#include <QPointer>

ChatMessageMediaSource::ChatMessageMediaSource(std::shared_ptr<ChatService> chat, QObject *parent)
    : MessageMediaSource(parent), _chat(std::move(chat))
{
}

// Each copies the service pointer into its frame before the first wait: the source may be deleted
// with its page while the load goes on.
QCoro::Task<QString> ChatMessageMediaSource::loadImageFile(QString mediaRef)
{
    const auto chat = _chat;
    QPointer self(this);
    QString file = co_await chat->loadImageFile(mediaRef);
    // The source may be gone after the wait; the awaiting caller still gets its file, but nobody
    // is told.
    if (self) {
        self->announceLoaded(mediaRef);
    }
    co_return file;
}

QCoro::Task<std::optional<LocalMediaEntry>> ChatMessageMediaSource::mediaEntry(QString mediaRef)
{
    const auto chat = _chat;
    co_return co_await chat->getMediaEntry(std::move(mediaRef));
}

QCoro::Task<QString> ChatMessageMediaSource::loadPlayableVideoFile(QString mediaRef, QString nameHint)
{
    const auto chat = _chat;
    QPointer self(this);
    // mediaRef is copied rather than moved, because the announcement needs it afterwards.
    QString file = co_await chat->loadPlayableVideoFile(mediaRef, std::move(nameHint));
    if (self) {
        self->announceLoaded(mediaRef);
    }
    co_return file;
}

QCoro::Task<QString> ChatMessageMediaSource::loadMediaFile(QString mediaRef, QString nameHint)
{
    const auto chat = _chat;
    QPointer self(this);
    QString file = co_await chat->loadMediaFile(mediaRef, std::move(nameHint));
    if (self) {
        self->announceLoaded(mediaRef);
    }
    co_return file;
}

QCoro::Task<bool> ChatMessageMediaSource::isOnDevice(QString mediaRef)
{
    const auto chat = _chat;
    co_return co_await chat->isMediaOnDevice(std::move(mediaRef));
}
