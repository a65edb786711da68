#include "ui/conversation/ChatMessageMediaSource.h"

#include "chat/ChatService.h"

ChatMessageMediaSource::ChatMessageMediaSource(std::shared_ptr<ChatService> chat, QObject *parent)
    : MessageMediaSource(parent), _chat(std::move(chat))
{
}

// Each copies the service pointer into its frame before the first wait: the source may be deleted
// with its page while the load goes on.
QCoro::Task<QString> ChatMessageMediaSource::loadImageFile(QString mediaRef)
{
    const auto chat = _chat;
    co_return co_await chat->loadImageFile(std::move(mediaRef));
}

QCoro::Task<std::optional<LocalMediaEntry>> ChatMessageMediaSource::mediaEntry(QString mediaRef)
{
    const auto chat = _chat;
    co_return co_await chat->getMediaEntry(std::move(mediaRef));
}

QCoro::Task<QString> ChatMessageMediaSource::loadPlayableVideoFile(QString mediaRef, QString nameHint)
{
    const auto chat = _chat;
    co_return co_await chat->loadPlayableVideoFile(std::move(mediaRef), std::move(nameHint));
}

QCoro::Task<QString> ChatMessageMediaSource::loadMediaFile(QString mediaRef, QString nameHint)
{
    const auto chat = _chat;
    co_return co_await chat->loadMediaFile(std::move(mediaRef), std::move(nameHint));
}
