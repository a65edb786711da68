#pragma once

#include "chat/ChatContext.h"
#include "chat/EncryptedFanout.h"
#include "chat/MediaAccess.h"
#include "chat/MediaRequestRunner.h"
#include "chat/Outbox.h"
#include "chat/RequestQueue.h"
#include "db/LocalMessage.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The media a forward carries: the source's reference when its encryption fits the target, else a
// new upload of the plain content (plain, or under a new key).
struct ForwardedMedia
{
    QString mediaRef;
    QString mimeType;
    qint64 size = 0;
    // Present when the media is an encrypted blob.
    std::optional<SecretBytes> key;
};

// Forwards a stored message into another conversation: its text and media with the forward fields
// (source message, its sender, its conversation), encrypted per device into a private conversation
// with another person and plain everywhere else, outside the outbox; the sent copy is stored as the
// user's own. One client message id goes with every attempt of the forward, in both forms, so a
// repeat after a broken connection is answered with the first message instead of a second one.
class Forwarder : public std::enable_shared_from_this<Forwarder>
{
public:
    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<MediaRequestRunner> runner;
        std::shared_ptr<EncryptedFanout> fanout;
        std::shared_ptr<MediaAccess> access;
        std::shared_ptr<Outbox> outbox;
    };

    Forwarder(std::shared_ptr<ChatContext> context, Parts parts);

    // Fails with "Message has no forwardable payload." when the source has neither text nor media.
    QCoro::Task<> forwardMessage(qint64 sourceConversationId, LocalMessage source, qint64 targetConversationId);

    // The name and MIME type a re-upload goes under.
    static QString suggestForwardedFileName(const LocalMessage &source, const std::optional<LocalMediaEntry> &entry);
    static QString resolveForwardedMimeType(const LocalMessage &source, const std::optional<LocalMediaEntry> &entry,
                                            const QString &fileName);

private:
    QCoro::Task<std::optional<ForwardedMedia>> _resolveForwardedMediaForTarget(LocalMessage source,
                                                                               bool encryptedTarget);

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
};
