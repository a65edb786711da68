#pragma once

#include "chat/ChatContext.h"
#include "chat/EncryptedFanout.h"
#include "chat/MediaAccess.h"
#include "chat/MediaRequestRunner.h"
#include "chat/OutboxMediaDelivery.h"
#include "chat/RequestQueue.h"

#include <memory>

// Delivers a media row of the outbox from its staged file: in a private conversation with another
// person the file is encrypted under a fresh key and uploaded as a blob ("<name>.talvo",
// application/octet-stream) and the message goes to each device encrypted; everywhere else the file
// and the message go plain. The upload runs beside the queue, the message request in it. The sent
// file is kept in the cache under its new reference and the message stored as the user's own.
//
// A row whose staged reference, entry or file is gone fails with MissingOutboxPayload. A file that
// is to be encrypted is refused above the upload limit before it is read.
class MediaDelivery : public OutboxMediaDelivery, public std::enable_shared_from_this<MediaDelivery>
{
public:
    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<MediaRequestRunner> runner;
        std::shared_ptr<EncryptedFanout> fanout;
        std::shared_ptr<MediaAccess> access;
    };

    MediaDelivery(std::shared_ptr<ChatContext> context, Parts parts);

    QCoro::Task<> deliver(OutboxMessage row, std::optional<LocalConversation> conversation) override;

private:
    QCoro::Task<> _deliverPlain(OutboxMessage row, LocalMediaEntry entry, QString file);
    QCoro::Task<> _deliverEncrypted(OutboxMessage row, LocalConversation conversation, LocalMediaEntry entry,
                                    QString file);

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
};
