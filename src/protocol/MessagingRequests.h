#pragma once

#include "protocol/MessagingMessages.h"

#include <QCoroTask>

#include <optional>

class TalvoProtocolClient;

// Sending, editing, reacting to and deleting messages, history pages, and the one-way delivery,
// read and typing signals. Each request waits for its reply on the client's single reply waiter.
class MessagingRequests
{
public:
    static constexpr int defaultHistoryLimit = 50;

    // Fails with "Invalid UUID string." (code 8) before sending when the target device is not a device id,
    // and with StateError when the end-to-end form lacks its target device or session header.
    static QCoro::Task<SendMessageResult> sendMessage(TalvoProtocolClient &client, qint64 conversationId,
                                                      SendMessageOptions options = {});
    // Without beforeSeq, the newest page.
    static QCoro::Task<HistoryResult> fetchHistory(TalvoProtocolClient &client, qint64 conversationId,
                                                   std::optional<qint64> beforeSeq = std::nullopt,
                                                   int limit = defaultHistoryLimit);
    static QCoro::Task<EditMessageAckResult> editMessage(TalvoProtocolClient &client, qint64 conversationId,
                                                         qint64 messageId, QString text);
    static QCoro::Task<> updateReaction(TalvoProtocolClient &client, qint64 conversationId, QString emoji,
                                        qint64 messageId, bool remove);
    // scope 0: for the user only; 1: for everyone. Yields how many messages the server deleted.
    static QCoro::Task<quint32> deleteMessages(TalvoProtocolClient &client, qint64 conversationId,
                                               QList<qint64> messageIds, int scope);

    static void sendMessageAck(TalvoProtocolClient &client, qint64 conversationId, qint64 seq);
    static void sendReadReceipt(TalvoProtocolClient &client, qint64 conversationId, qint64 seq);
    static void sendTypingStart(TalvoProtocolClient &client, qint64 conversationId);
    static void sendTypingStop(TalvoProtocolClient &client, qint64 conversationId);
};
