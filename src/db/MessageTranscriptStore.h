#pragma once

#include "db/LocalMessageTranscript.h"

#include <QCoroTask>

#include <optional>

class LocalDatabase;

// Transcripts of voice and video messages, one per message.
class MessageTranscriptStore
{
public:
    explicit MessageTranscriptStore(LocalDatabase &database) : _database(database) {}

    // Stores or replaces the message's transcript, stamped now. The statuses written are
    // "running", "ready" (with text and language) and "error" (with the error text).
    QCoro::Task<> upsertMessageTranscript(qint64 conversationId, qint64 messageId, QString engine, QString status,
                                          std::optional<QString> text, std::optional<QString> language,
                                          std::optional<QString> error);
    QCoro::Task<std::optional<LocalMessageTranscript>> getMessageTranscript(qint64 messageId);

private:
    LocalDatabase &_database;
};
