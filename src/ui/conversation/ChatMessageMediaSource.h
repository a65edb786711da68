#pragma once

#include "ui/message/MessageMediaSource.h"

#include <memory>

class ChatService;

// The bubbles' media as the chat service keeps it: downloaded, decrypted and cached there. Holds
// the service for as long as an operation runs, so a page closing mid-load frees nothing in use.
// Each file load that succeeds is announced (mediaLoaded).
class ChatMessageMediaSource final : public MessageMediaSource
{
    Q_OBJECT

public:
    explicit ChatMessageMediaSource(std::shared_ptr<ChatService> chat, QObject *parent = nullptr);

    QCoro::Task<QString> loadImageFile(QString mediaRef) override;
    QCoro::Task<std::optional<LocalMediaEntry>> mediaEntry(QString mediaRef) override;
    QCoro::Task<QString> loadPlayableVideoFile(QString mediaRef, QString nameHint) override;
    QCoro::Task<QString> loadMediaFile(QString mediaRef, QString nameHint) override;
    QCoro::Task<bool> isOnDevice(QString mediaRef) override;

private:
    std::shared_ptr<ChatService> _chat;
};
