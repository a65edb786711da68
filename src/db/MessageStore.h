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
    QCoro::Task<std::optional<LocalConversation>> getConversation(qint64 conversationId) { return _conversations.getConversation(conversationId); }
    QCoro::Task<QList<LocalConversation>> getConversations() { return _conversations.getConversations(); }
    QCoro::Task<> upsertConversation(qint64 conversationId, std::optional<QString> title, int type, ConversationUpsert options = {})
    {
        return _conversations.upsertConversation(conversationId, std::move(title), type, std::move(options));
    }
    QCoro::Task<> updateConversationTitle(qint64 conversationId, std::optional<QString> title) { return _conversations.updateConversationTitle(conversationId, std::move(title)); }
    QCoro::Task<> updateConversationGroupRole(qint64 conversationId, std::optional<int> role) { return _conversations.updateConversationGroupRole(conversationId, role); }
    QCoro::Task<> updateConversationChannelRole(qint64 conversationId, std::optional<int> role) { return _conversations.updateConversationChannelRole(conversationId, role); }
    QCoro::Task<> updateConversationCanSendMessages(qint64 conversationId, bool canSendMessages) { return _conversations.updateConversationCanSendMessages(conversationId, canSendMessages); }
    QCoro::Task<> updateConversationAvatar(qint64 conversationId, std::optional<QString> avatarPath, std::optional<QString> avatarRef)
    {
        return _conversations.updateConversationAvatar(conversationId, std::move(avatarPath), std::move(avatarRef));
    }
    QCoro::Task<> updateConversationSecurity(qint64 conversationId, bool enabled, bool keyChanged, std::optional<QString> safetyNumber)
    {
        return _conversations.updateConversationSecurity(conversationId, enabled, keyChanged, std::move(safetyNumber));
    }
    QCoro::Task<> clearUnread(qint64 conversationId) { return _conversations.clearUnread(conversationId); }
    QCoro::Task<> incrementUnread(qint64 conversationId) { return _conversations.incrementUnread(conversationId); }
    QCoro::Task<> markReadByPeer(qint64 conversationId, qint64 seq) { return _conversations.markReadByPeer(conversationId, seq); }
    QCoro::Task<> refreshConversationSummary(qint64 conversationId) { return _conversations.refreshConversationSummary(conversationId); }
    QCoro::Task<QList<qint64>> getHiddenConversationIds() { return _conversations.getHiddenConversationIds(); }
    QCoro::Task<QStringList> deleteConversation(qint64 conversationId) { return _conversations.deleteConversation(conversationId); }
    QCoro::Task<QStringList> syncConversationRoster(QSet<qint64> hiddenIds, QSet<qint64> serverIds, QList<QVariantMap> rows)
    {
        return _conversations.syncConversationRoster(std::move(hiddenIds), std::move(serverIds), std::move(rows));
    }
    QCoro::Task<QStringList> getOrphanedMediaRefs(QStringList refs) { return _conversations.getOrphanedMediaRefs(std::move(refs)); }

    // Messages, reactions and media entries.
    QCoro::Task<> insertMessage(LocalMessage message, std::optional<QList<StoredReactionEntry>> reactions = std::nullopt)
    {
        return _messages.insertMessage(std::move(message), std::move(reactions));
    }
    QCoro::Task<> insertMessages(QList<LocalStoredMessageInsert> messages, bool updateConversationSummary)
    {
        return _messages.insertMessages(std::move(messages), updateConversationSummary);
    }
    QCoro::Task<QList<LocalMessage>> getMessages(qint64 conversationId, int pageSize, std::optional<qint64> beforeSeq, QString viewerUin)
    {
        return _messages.getMessages(conversationId, pageSize, beforeSeq, std::move(viewerUin));
    }
    QCoro::Task<std::optional<LocalMessage>> getMessageById(qint64 messageId, QString viewerUin) { return _messages.getMessageById(messageId, std::move(viewerUin)); }
    QCoro::Task<> updateMessageContent(qint64 conversationId, qint64 messageId, std::optional<QString> text, int editVersion,
                                       QDateTime editedAt, std::optional<QString> linkPreviewUrl, std::optional<QString> linkPreviewTitle,
                                       std::optional<QString> linkPreviewDescription, std::optional<QString> linkPreviewSiteName,
                                       std::optional<QString> linkPreviewImageRef)
    {
        return _messages.updateMessageContent(conversationId, messageId, std::move(text), editVersion, std::move(editedAt),
                                              std::move(linkPreviewUrl), std::move(linkPreviewTitle), std::move(linkPreviewDescription),
                                              std::move(linkPreviewSiteName), std::move(linkPreviewImageRef));
    }
    QCoro::Task<QStringList> deleteMessages(qint64 conversationId, QList<qint64> messageIds) { return _messages.deleteMessages(conversationId, std::move(messageIds)); }
    QCoro::Task<> setMessageReaction(qint64 conversationId, qint64 messageId, QString reactorUin, QString emoji, bool add,
                                     std::optional<QDateTime> at = std::nullopt)
    {
        return _messages.setMessageReaction(conversationId, messageId, std::move(reactorUin), std::move(emoji), add, std::move(at));
    }
    QCoro::Task<bool> hasReaction(qint64 messageId, QString reactorUin, QString emoji) { return _messages.hasReaction(messageId, std::move(reactorUin), std::move(emoji)); }
    QCoro::Task<> upsertMediaEntry(LocalMediaEntry entry) { return _mediaEntries.upsertMediaEntry(std::move(entry)); }
    QCoro::Task<std::optional<LocalMediaEntry>> getMediaEntry(QString mediaRef) { return _mediaEntries.getMediaEntry(std::move(mediaRef)); }
    QCoro::Task<> deleteMediaEntry(QString mediaRef) { return _mediaEntries.deleteMediaEntry(std::move(mediaRef)); }

    // Outbox.
    QCoro::Task<> enqueueOutboxMessage(OutboxMessage message) { return _outbox.enqueueOutboxMessage(std::move(message)); }
    QCoro::Task<QList<OutboxMessage>> getPendingOutboxMessages() { return _outbox.getPendingOutboxMessages(); }
    QCoro::Task<> markOutboxAttempt(QString clientMessageId, int retryCount, std::optional<QString> errorText)
    {
        return _outbox.markOutboxAttempt(std::move(clientMessageId), retryCount, std::move(errorText));
    }
    QCoro::Task<> removeOutboxMessage(QString clientMessageId) { return _outbox.removeOutboxMessage(std::move(clientMessageId)); }

    // Contacts.
    QCoro::Task<> upsertContact(QString uin, QString displayName, std::optional<QString> username, bool isBot, bool isOnline,
                                std::optional<QDateTime> lastSeenAt)
    {
        return _contacts.upsertContact(std::move(uin), std::move(displayName), std::move(username), isBot, isOnline, std::move(lastSeenAt));
    }
    QCoro::Task<> replaceAllContacts(QList<QVariantMap> rows) { return _contacts.replaceAllContacts(std::move(rows)); }
    QCoro::Task<std::optional<LocalContact>> getContact(QString uin) { return _contacts.getContact(std::move(uin)); }
    QCoro::Task<QList<LocalContact>> getContacts() { return _contacts.getContacts(); }
    QCoro::Task<> deleteContact(QString uin) { return _contacts.deleteContact(std::move(uin)); }
    QCoro::Task<> setContactLocalDisplayName(QString uin, std::optional<QString> name) { return _contacts.setContactLocalDisplayName(std::move(uin), std::move(name)); }
    QCoro::Task<> updateContactPresence(QString uin, bool isOnline, std::optional<QDateTime> lastSeenAt)
    {
        return _contacts.updateContactPresence(std::move(uin), isOnline, std::move(lastSeenAt));
    }
    QCoro::Task<> applyPmPeerProfile(QString uin, QString displayName, std::optional<QString> username, bool createIfMissing)
    {
        return _contacts.applyPmPeerProfile(std::move(uin), std::move(displayName), std::move(username), createIfMissing);
    }
    QCoro::Task<> reconcilePmPeerProfilesFromContacts() { return _contacts.reconcilePmPeerProfilesFromContacts(); }

    // Tasks.
    QCoro::Task<> syncTasks(QList<QVariantMap> rows) { return _tasks.syncTasks(std::move(rows)); }
    QCoro::Task<> upsertTaskConversation(qint64 conversationId, qint64 parentConversationId, QString title, QString ownerUin,
                                         std::optional<QString> assigneeUin, int status, std::optional<QDateTime> dueAt,
                                         std::optional<QString> description, std::optional<qint64> sourceMessageId,
                                         QDateTime createdAt, QDateTime updatedAt)
    {
        return _tasks.upsertTaskConversation(conversationId, parentConversationId, std::move(title), std::move(ownerUin),
                                             std::move(assigneeUin), status, std::move(dueAt), std::move(description),
                                             sourceMessageId, std::move(createdAt), std::move(updatedAt));
    }
    QCoro::Task<QList<LocalConversation>> getTaskConversations(std::optional<qint64> parentConversationId = std::nullopt)
    {
        return _tasks.getTaskConversations(parentConversationId);
    }

    // Call history.
    QCoro::Task<> upsertCallHistoryEntry(QString callId, qint64 conversationId, bool isOutgoing, int mediaType,
                                         std::optional<QString> peerTitle, QString peerUin, int state, QDateTime at)
    {
        return _calls.upsertCallHistoryEntry(std::move(callId), conversationId, isOutgoing, mediaType, std::move(peerTitle),
                                             std::move(peerUin), state, std::move(at));
    }
    QCoro::Task<QList<LocalCallHistoryEntry>> getCallHistory(int limit) { return _calls.getCallHistory(limit); }
    QCoro::Task<> deleteCallHistoryEntry(QString callId) { return _calls.deleteCallHistoryEntry(std::move(callId)); }

    // Private contact notes.
    QCoro::Task<> upsertPrivateContactNote(QString subjectUin, QString text, QDateTime updatedAt)
    {
        return _notes.upsertPrivateContactNote(std::move(subjectUin), std::move(text), std::move(updatedAt));
    }
    QCoro::Task<QList<LocalPrivateContactNote>> getPrivateContactNotes() { return _notes.getPrivateContactNotes(); }
    QCoro::Task<> deletePrivateContactNote(QString subjectUin) { return _notes.deletePrivateContactNote(std::move(subjectUin)); }

    // User avatars.
    QCoro::Task<> upsertUserAvatar(std::optional<QString> avatarPath, std::optional<QString> avatarRef, QString uin)
    {
        return _avatars.upsertUserAvatar(std::move(avatarPath), std::move(avatarRef), std::move(uin));
    }
    QCoro::Task<std::optional<LocalUserAvatar>> getUserAvatar(QString uin) { return _avatars.getUserAvatar(std::move(uin)); }
    QCoro::Task<> deleteUserAvatar(QString uin) { return _avatars.deleteUserAvatar(std::move(uin)); }

    // Transcripts.
    QCoro::Task<> upsertMessageTranscript(qint64 conversationId, qint64 messageId, QString engine, QString status,
                                          std::optional<QString> text, std::optional<QString> language, std::optional<QString> error)
    {
        return _transcripts.upsertMessageTranscript(conversationId, messageId, std::move(engine), std::move(status), std::move(text),
                                                    std::move(language), std::move(error));
    }
    QCoro::Task<std::optional<LocalMessageTranscript>> getMessageTranscript(qint64 messageId) { return _transcripts.getMessageTranscript(messageId); }

    // Local search.
    QCoro::Task<QList<LocalConversation>> searchConversations(QString query) { return _search.searchConversations(std::move(query)); }
    QCoro::Task<QList<LocalContact>> searchContacts(QString query) { return _search.searchContacts(std::move(query)); }
    QCoro::Task<QList<LocalConversation>> searchTaskConversations(QString query) { return _search.searchTaskConversations(std::move(query)); }
    QCoro::Task<QList<LocalMessageSearchHit>> searchMessagesGlobal(QString query, QString viewerUin) { return _search.searchMessagesGlobal(std::move(query), std::move(viewerUin)); }
    QCoro::Task<QList<LocalMessageSearchHit>> searchLinkMessagesGlobal(QString query, QString viewerUin) { return _search.searchLinkMessagesGlobal(std::move(query), std::move(viewerUin)); }
    QCoro::Task<QList<LocalMessageSearchHit>> searchMediaMessagesGlobal(QString query, QString viewerUin) { return _search.searchMediaMessagesGlobal(std::move(query), std::move(viewerUin)); }
    QCoro::Task<QList<LocalMessageSearchHit>> searchFileMessagesGlobal(QString query, QString viewerUin) { return _search.searchFileMessagesGlobal(std::move(query), std::move(viewerUin)); }
    QCoro::Task<QList<LocalMessageSearchHit>> searchVoiceMessagesGlobal(QString query, QString viewerUin) { return _search.searchVoiceMessagesGlobal(std::move(query), std::move(viewerUin)); }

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
