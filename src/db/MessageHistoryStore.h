#pragma once

#include "db/LocalHistoryGap.h"
#include "db/LocalHistoryPage.h"
#include "db/LocalMessage.h"
#include "db/LocalStoredMessageInsert.h"
#include "db/StoredReactionEntry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

#include <chrono>
#include <optional>

class LocalDatabase;

// The messages of conversations with their reactions: storing single messages and history
// pages (a message stored again is merged into its row), reading pages, edits, deletions and
// single reaction changes. Every store keeps the recorded gaps of the stored history (see
// HistoryGaps) in its own transaction: a message stored more than one seq above the newest one
// opens a gap below it, and a page closes what of them it speaks for.
class MessageHistoryStore
{
public:
    // How long a deleted message is remembered.
    static constexpr std::chrono::days deletedMessageMemory{30};

    explicit MessageHistoryStore(LocalDatabase &database) : _database(database) {}

    // Stores or merges the message, replaces its reactions when a list is given, and makes it
    // the conversation's last message unless a newer one is stored.
    QCoro::Task<> insertMessage(LocalMessage message, std::optional<QList<StoredReactionEntry>> reactions = std::nullopt);
    // Stores one page of server history in one transaction, with what it says of the recorded gaps
    // (see LocalHistoryPage); its newest message becomes the conversation's last one unless a newer
    // one is stored (the newest message on the server may be one that cannot be read here). A
    // message that arrived while the device was away (above the newest stored before, or in a gap),
    // is new here, was not sent by `ownUin` and lies above what the user read counts as unread. A
    // page asked for a stored conversation that was deleted since stores nothing.
    QCoro::Task<> storeHistoryPage(LocalHistoryPage page, QString ownUin);
    // Several conversations' newest pages, each as storeHistoryPage, all in one transaction.
    QCoro::Task<> insertSummaryPages(QList<LocalHistoryPage> pages, QString ownUin);
    // Stores messages that arrived one by one, in one transaction, each as insertMessage does, and
    // counts each one not stored before, not sent by `ownUin` and above what the user read as
    // unread in its conversation.
    // Gives, in the order given, whether each message is new.
    QCoro::Task<QList<bool>> storeArrivedMessages(QList<LocalStoredMessageInsert> messages, QString ownUin);
    // Up to `pageSize` messages with seq below `beforeSeq` (or the newest), oldest first.
    QCoro::Task<QList<LocalMessage>> getMessages(qint64 conversationId, int pageSize, std::optional<qint64> beforeSeq,
                                                 QString viewerUin);
    QCoro::Task<std::optional<LocalMessage>> getMessageById(qint64 messageId, QString viewerUin);
    // Whether the message was deleted here (remembered for deletedMessageMemory): no copy of
    // it is stored again.
    QCoro::Task<bool> wasMessageDeleted(qint64 messageId);
    // The ids of the conversation's messages with `fromSeq` <= seq <= `toSeq`, by seq.
    QCoro::Task<QList<qint64>> getMessageIdsBetween(qint64 conversationId, qint64 fromSeq, qint64 toSeq);
    // The ids of the conversation's messages that `senderUin` did not send, by seq.
    QCoro::Task<QList<qint64>> getMessageIdsNotSentBy(qint64 conversationId, QString senderUin);
    // The highest seq stored in the conversation; none without messages.
    QCoro::Task<std::optional<qint64>> getNewestMessageSeq(qint64 conversationId);
    // The highest seq stored in each conversation that has messages.
    QCoro::Task<QHash<qint64, qint64>> getNewestMessageSeqs();
    QCoro::Task<> updateMessageContent(qint64 conversationId, qint64 messageId, std::optional<QString> text,
                                       int editVersion, QDateTime editedAt, std::optional<QString> linkPreviewUrl,
                                       std::optional<QString> linkPreviewTitle,
                                       std::optional<QString> linkPreviewDescription,
                                       std::optional<QString> linkPreviewSiteName,
                                       std::optional<QString> linkPreviewImageRef);
    // Deletes the messages with their reactions, and remembers them as deleted (no copy of them
    // is stored again); returns the media references no message uses any more (their media
    // entries are deleted too).
    QCoro::Task<QStringList> deleteMessages(qint64 conversationId, QList<qint64> messageIds);
    // As deleteMessages, for messages only found missing from the server's history: nothing is
    // remembered, so a later page or push that brings one stores it again.
    QCoro::Task<QStringList> removeMessagesGoneFromServer(qint64 conversationId, QList<qint64> messageIds);
    // Every recorded gap, the most lately opened first (see HistoryGaps::all).
    QCoro::Task<QList<LocalHistoryGap>> getHistoryGaps();
    // Drops the conversation's gaps: the server no longer gives its history.
    QCoro::Task<> forgetHistoryGaps(qint64 conversationId);
    // The conversation's newest gap reaching into [fromSeq, toSeq], if any.
    QCoro::Task<std::optional<LocalHistoryGap>> getNewestHistoryGapWithin(qint64 conversationId, qint64 fromSeq,
                                                                          qint64 toSeq);
    QCoro::Task<> setMessageReaction(qint64 conversationId, qint64 messageId, QString reactorUin, QString emoji,
                                     bool add, std::optional<QDateTime> at = std::nullopt);
    QCoro::Task<bool> hasReaction(qint64 messageId, QString reactorUin, QString emoji);

private:
    QCoro::Task<QStringList> _delete(qint64 conversationId, QList<qint64> messageIds, bool remember);

    LocalDatabase &_database;
};
