#pragma once

#include "chat/ChatContext.h"
#include "chat/MediaAccess.h"
#include "chat/Outbox.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The four media sends: each checks the conversation and the file's type, stages a private copy of
// the file in the outbox folder of the media cache ("outbox/<client message id>"), records it under
// the staged reference "outbox:<client message id>" so the pending message shows at once, queues
// the row and delivers it within the call, as a row in flight (a flush meanwhile leaves it alone).
//
// Completes when the message is delivered, or kept for a later attempt after a broken connection.
// Any other failure keeps the row and its staged copy for Retry or Cancel and is thrown; a row
// whose staged file is gone is removed.
class MediaSender : public std::enable_shared_from_this<MediaSender>
{
public:
    MediaSender(std::shared_ptr<ChatContext> context, std::shared_ptr<Outbox> outbox,
                std::shared_ptr<MediaAccess> access);

    // JPEG, PNG or WebP by the file's extension, else "unsupported_image_format".
    QCoro::Task<> sendImage(std::optional<QString> caption, qint64 conversationId, QString file,
                            std::optional<qint64> replyTo = std::nullopt);
    // A video/ type by the file's extension, else "unsupported_video_format".
    QCoro::Task<> sendVideo(qint64 conversationId, QString file, std::optional<qint64> replyTo = std::nullopt);
    QCoro::Task<> sendFile(qint64 conversationId, QString file, std::optional<qint64> replyTo = std::nullopt);
    QCoro::Task<> sendVoiceNote(qint64 conversationId, QString file, std::optional<qint64> replyTo = std::nullopt,
                                std::function<void()> staged = {});

    // The staged reference of a row.
    static QString outboxMediaRefFor(const QString &clientMessageId);

private:
    enum class TypeTest { image, video, any };
    struct Send
    {
        int contentType = 0;
        TypeTest test = TypeTest::any;
        qint64 conversationId = 0;
        QString file;
        std::optional<qint64> replyTo;
        QString rowText;
        // Told once the row and its own copy of the file are in the outbox.
        std::function<void()> staged;
    };

    QCoro::Task<> _send(Send send);
    QCoro::Task<OutboxMessage> _stage(Send send);
    QCoro::Task<QString> _copyOutboxMediaFile(QString clientMessageId, QString file);

    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<Outbox> _outbox;
    std::shared_ptr<MediaAccess> _access;
};
