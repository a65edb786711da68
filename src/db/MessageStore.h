#pragma once

#include "db/CallHistoryStore.h"
#include "db/ContactStore.h"
#include "db/ConversationStore.h"
#include "db/LocalSearchStore.h"
#include "db/MediaEntryStore.h"
#include "db/MessageHistoryStore.h"
#include "db/MessageTranscriptStore.h"
#include "db/OutboxStore.h"
#include "db/PrivateContactNoteStore.h"
#include "db/TaskStore.h"
#include "db/UserAvatarStore.h"

class LocalDatabase;

// Every operation on the chat data of the open profile database, in one place. It keeps no
// state of its own: each call finds the open database through LocalDatabase::db() and fails
// with its state error when none is open.
class MessageStore
{
public:
    explicit MessageStore(LocalDatabase &database);

    LocalDatabase &database() const { return _database; }

    // Conversations.
    QCoro::Task<std::optional<LocalConversation>> getConversation(qint64 conversationId);
    QCoro::Task<QList<LocalConversation>> getConversations();
    QCoro::Task<> upsertConversation(qint64 conversationId, std::optional<QString> title, int type,
                                     ConversationUpsert options = {});
    QCoro::Task<> updateConversationTitle(qint64 conversationId, std::optional<QString> title);
    QCoro::Task<> updateConversationGroupRole(qint64 conversationId, std::optional<int> role);
    QCoro::Task<> updateConversationChannelRole(qint64 conversationId, std::optional<int> role);
    QCoro::Task<> updateConversationCanSendMessages(qint64 conversationId, bool canSendMessages);
    QCoro::Task<> updateConversationAvatar(qint64 conversationId, std::optional<QString> avatarPath,
                                           std::optional<QString> avatarRef);
    QCoro::Task<> updateConversationSecurity(qint64 conversationId, bool enabled, bool keyChanged,
                                             std::optional<QString> safetyNumber);
    // Also remembers that the user read up to `readThroughSeq`: messages up to it that come later
    // (the history of a gap, say) are not unread.
    QCoro::Task<> clearUnread(qint64 conversationId, qint64 readThroughSeq);
    QCoro::Task<> incrementUnread(qint64 conversationId);
    QCoro::Task<> markReadByPeer(qint64 conversationId, qint64 seq);
    QCoro::Task<> refreshConversationSummary(qint64 conversationId);
    QCoro::Task<QList<qint64>> getHiddenConversationIds();
    QCoro::Task<QStringList> deleteConversation(qint64 conversationId);
    QCoro::Task<QStringList> syncConversationRoster(QSet<qint64> hiddenIds, QSet<qint64> serverIds,
                                                    QList<QVariantMap> rows,
                                                    std::optional<QSet<qint64>> storedBeforeIds = std::nullopt);
    QCoro::Task<QStringList> getOrphanedMediaRefs(QStringList refs);

    // Messages, reactions and media entries.
    QCoro::Task<> insertMessage(LocalMessage message,
                                std::optional<QList<StoredReactionEntry>> reactions = std::nullopt);
    QCoro::Task<> storeHistoryPage(LocalHistoryPage page, QString ownUin);
    // Several conversations' newest pages, each with its summary update, in one transaction.
    QCoro::Task<> insertSummaryPages(QList<LocalHistoryPage> pages, QString ownUin);
    QCoro::Task<QList<bool>> storeArrivedMessages(QList<LocalStoredMessageInsert> messages, QString ownUin);
    QCoro::Task<QList<LocalMessage>> getMessages(qint64 conversationId, int pageSize, std::optional<qint64> beforeSeq,
                                                 QString viewerUin);
    QCoro::Task<std::optional<LocalMessage>> getMessageById(qint64 messageId, QString viewerUin);
    QCoro::Task<bool> wasMessageDeleted(qint64 messageId);
    QCoro::Task<QList<qint64>> getMessageIdsBetween(qint64 conversationId, qint64 fromSeq, qint64 toSeq);
    QCoro::Task<QList<qint64>> getMessageIdsNotSentBy(qint64 conversationId, QString senderUin);
    QCoro::Task<std::optional<qint64>> getNewestMessageSeq(qint64 conversationId);
    QCoro::Task<QHash<qint64, qint64>> getNewestMessageSeqs();
    QCoro::Task<> updateMessageContent(qint64 conversationId, qint64 messageId, std::optional<QString> text,
                                       int editVersion, QDateTime editedAt, std::optional<QString> linkPreviewUrl,
                                       std::optional<QString> linkPreviewTitle,
                                       std::optional<QString> linkPreviewDescription,
                                       std::optional<QString> linkPreviewSiteName,
                                       std::optional<QString> linkPreviewImageRef);
    QCoro::Task<QStringList> deleteMessages(qint64 conversationId, QList<qint64> messageIds);
    QCoro::Task<QStringList> removeMessagesGoneFromServer(qint64 conversationId, QList<qint64> messageIds);
    QCoro::Task<QList<LocalHistoryGap>> getHistoryGaps();
    QCoro::Task<> forgetHistoryGaps(qint64 conversationId);
    QCoro::Task<std::optional<LocalHistoryGap>> getNewestHistoryGapWithin(qint64 conversationId, qint64 fromSeq,
                                                                          qint64 toSeq);
    QCoro::Task<> setMessageReaction(qint64 conversationId, qint64 messageId, QString reactorUin, QString emoji,
                                     bool add, std::optional<QDateTime> at = std::nullopt);
    QCoro::Task<bool> hasReaction(qint64 messageId, QString reactorUin, QString emoji);
    QCoro::Task<> upsertMediaEntry(LocalMediaEntry entry);
    QCoro::Task<std::optional<LocalMediaEntry>> getMediaEntry(QString mediaRef);
    QCoro::Task<> deleteMediaEntry(QString mediaRef);

    // Outbox.
    QCoro::Task<> enqueueOutboxMessage(OutboxMessage message);
    QCoro::Task<QList<OutboxMessage>> getPendingOutboxMessages();
    QCoro::Task<> markOutboxAttempt(QString clientMessageId, int retryCount, std::optional<QString> errorText);
    QCoro::Task<> removeOutboxMessage(QString clientMessageId);

    // Contacts.
    QCoro::Task<> upsertContact(QString uin, QString displayName, std::optional<QString> username, bool isBot,
                                bool isOnline, std::optional<QDateTime> lastSeenAt);
    QCoro::Task<> replaceAllContacts(QList<QVariantMap> rows);
    QCoro::Task<std::optional<LocalContact>> getContact(QString uin);
    QCoro::Task<QList<LocalContact>> getContacts();
    QCoro::Task<> deleteContact(QString uin);
    QCoro::Task<> setContactLocalDisplayName(QString uin, std::optional<QString> name);
    QCoro::Task<> updateContactPresence(QString uin, bool isOnline, std::optional<QDateTime> lastSeenAt);
    QCoro::Task<> markContactsOffline();
    QCoro::Task<> applyPmPeerProfile(QString uin, QString displayName, std::optional<QString> username,
                                     bool createIfMissing);
    QCoro::Task<> reconcilePmPeerProfilesFromContacts();

    // Tasks.
    QCoro::Task<> syncTasks(QList<QVariantMap> rows);
    QCoro::Task<> upsertTaskConversation(qint64 conversationId, qint64 parentConversationId, QString title,
                                         QString ownerUin, std::optional<QString> assigneeUin, int status,
                                         std::optional<QDateTime> dueAt, std::optional<QString> description,
                                         std::optional<qint64> sourceMessageId, QDateTime createdAt,
                                         QDateTime updatedAt);
    QCoro::Task<QList<LocalConversation>> getTaskConversations(std::optional<qint64> parentConversationId
                                                               = std::nullopt);

    // Call history.
    QCoro::Task<> upsertCallHistoryEntry(QString callId, qint64 conversationId, bool isOutgoing, int mediaType,
                                         std::optional<QString> peerTitle, QString peerUin, int state, QDateTime at);
    QCoro::Task<QList<LocalCallHistoryEntry>> getCallHistory(int limit);
    QCoro::Task<> deleteCallHistoryEntry(QString callId);

    // Private contact notes.
    QCoro::Task<> upsertPrivateContactNote(QString subjectUin, QString text, QDateTime updatedAt);
    QCoro::Task<QList<LocalPrivateContactNote>> getPrivateContactNotes();
    QCoro::Task<> deletePrivateContactNote(QString subjectUin);

    // User avatars.
    QCoro::Task<> upsertUserAvatar(std::optional<QString> avatarPath, std::optional<QString> avatarRef, QString uin);
    QCoro::Task<std::optional<LocalUserAvatar>> getUserAvatar(QString uin);
    QCoro::Task<> deleteUserAvatar(QString uin);

    // Transcripts.
    QCoro::Task<> upsertMessageTranscript(qint64 conversationId, qint64 messageId, QString engine, QString status,
                                          std::optional<QString> text, std::optional<QString> language,
                                          std::optional<QString> error);
    QCoro::Task<std::optional<LocalMessageTranscript>> getMessageTranscript(qint64 messageId);

    // Local search.
    QCoro::Task<QList<LocalConversation>> searchConversations(QString query);
    QCoro::Task<QList<LocalContact>> searchContacts(QString query);
    QCoro::Task<QList<LocalConversation>> searchTaskConversations(QString query);
    QCoro::Task<QList<LocalMessageSearchHit>> searchMessagesGlobal(QString query, QString viewerUin);
    QCoro::Task<QList<LocalMessageSearchHit>> searchLinkMessagesGlobal(QString query, QString viewerUin);
    QCoro::Task<QList<LocalMessageSearchHit>> searchMediaMessagesGlobal(QString query, QString viewerUin);
    QCoro::Task<QList<LocalMessageSearchHit>> searchFileMessagesGlobal(QString query, QString viewerUin);
    QCoro::Task<QList<LocalMessageSearchHit>> searchVoiceMessagesGlobal(QString query, QString viewerUin);

private:
    LocalDatabase &_database;
    ConversationStore _conversations;
    MessageHistoryStore _messages;
    MediaEntryStore _mediaEntries;
    OutboxStore _outbox;
    ContactStore _contacts;
    TaskStore _tasks;
    CallHistoryStore _calls;
    PrivateContactNoteStore _notes;
    UserAvatarStore _avatars;
    MessageTranscriptStore _transcripts;
    LocalSearchStore _search;
};
