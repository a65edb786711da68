/*
 * Hands each call on local data to the part that keeps that kind of data: conversations, messages,
 * media entries, outbox, contacts, tasks, calls, notes, avatars, transcripts or search. Nothing is
 * queried or checked here; arguments go on as given and the part's own task comes back, so results
 * and errors reach the caller when it awaits that task. The parts share one database, which is all
 * that ties them together. Two calls are two separate pieces of work: writes that must commit
 * together belong in one method of a part, as the batch stores of messages do.
 */
#include "db/MessageStore.h"

// All parts get the same LocalDatabase, so what one writes the others can read.
// MessageHistoryStore keeps it as a reference, so the database must outlive this object. The parts
// are built in the order the class declares them, whatever the order of this list.
MessageStore::MessageStore(LocalDatabase &database)
    : _database(database), _conversations(database), _messages(database), _mediaEntries(database), _outbox(database),
      _contacts(database), _tasks(database), _calls(database), _notes(database), _avatars(database),
      _transcripts(database), _search(database)
{
}

// Without a co_await in the body this is a plain function that passes the inner task through, as
// are the methods below, and no extra coroutine frame is made. It returns before the task need be
// finished, so a reference to a local or a parameter must not be handed to the part. A body that
// gains a co_await has to end in co_return.
QCoro::Task<std::optional<LocalConversation>> MessageStore::getConversation(qint64 conversationId)
{
    return _conversations.getConversation(conversationId);
}

QCoro::Task<QList<LocalConversation>> MessageStore::getConversations()
{
    return _conversations.getConversations();
}

// An absent title and an empty one are different values, and the difference is kept on the way to
// the part.
QCoro::Task<> MessageStore::upsertConversation(qint64 conversationId, std::optional<QString> title, int type,
                                               ConversationUpsert options)
{
    return _conversations.upsertConversation(conversationId, std::move(title), type, std::move(options));
}

QCoro::Task<> MessageStore::updateConversationTitle(qint64 conversationId, std::optional<QString> title)
{
    return _conversations.updateConversationTitle(conversationId, std::move(title));
}

// The role is a small optional that is cheap to copy, so it is not moved. The channel variant
// below takes the same types, so calling the wrong one of the two compiles without a warning.
QCoro::Task<> MessageStore::updateConversationGroupRole(qint64 conversationId, std::optional<int> role)
{
    return _conversations.updateConversationGroupRole(conversationId, role);
}

QCoro::Task<> MessageStore::updateConversationChannelRole(qint64 conversationId, std::optional<int> role)
{
    return _conversations.updateConversationChannelRole(conversationId, role);
}

QCoro::Task<> MessageStore::updateConversationCanSendMessages(qint64 conversationId, bool canSendMessages)
{
    return _conversations.updateConversationCanSendMessages(conversationId, canSendMessages);
}

// The path comes before the reference. Both have the same type, so swapped arguments are not
// caught by the compiler.
QCoro::Task<> MessageStore::updateConversationAvatar(qint64 conversationId, std::optional<QString> avatarPath,
                                                     std::optional<QString> avatarRef)
{
    return _conversations.updateConversationAvatar(conversationId, std::move(avatarPath), std::move(avatarRef));
}

// The two flags are adjacent bools: `enabled` first, then `keyChanged`. Keep this order in the
// header, here and in the part, as a mismatch converts silently.
QCoro::Task<> MessageStore::updateConversationSecurity(qint64 conversationId, bool enabled, bool keyChanged,
                                                       std::optional<QString> safetyNumber)
{
    return _conversations.updateConversationSecurity(conversationId, enabled, keyChanged, std::move(safetyNumber));
}

// Takes a seq, a position in the conversation, and not a message id. Both are qint64, so the
// compiler does not tell them apart.
QCoro::Task<> MessageStore::clearUnread(qint64 conversationId, qint64 readThroughSeq)
{
    return _conversations.clearUnread(conversationId, readThroughSeq);
}

QCoro::Task<> MessageStore::incrementUnread(qint64 conversationId)
{
    return _conversations.incrementUnread(conversationId);
}

// As in clearUnread, the second number is a seq and not a message id.
QCoro::Task<> MessageStore::markReadByPeer(qint64 conversationId, qint64 seq)
{
    return _conversations.markReadByPeer(conversationId, seq);
}

QCoro::Task<> MessageStore::refreshConversationSummary(qint64 conversationId)
{
    return _conversations.refreshConversationSummary(conversationId);
}

QCoro::Task<QList<qint64>> MessageStore::getHiddenConversationIds()
{
    return _conversations.getHiddenConversationIds();
}

QCoro::Task<QStringList> MessageStore::deleteConversation(qint64 conversationId)
{
    return _conversations.deleteConversation(conversationId);
}

// `hiddenIds` and `serverIds` have the same type, so their order matters. An absent
// `storedBeforeIds` is passed on as absent, which is not the same as an empty set.
QCoro::Task<QStringList> MessageStore::syncConversationRoster(QSet<qint64> hiddenIds, QSet<qint64> serverIds,
                                                              QList<QVariantMap> rows,
                                                              std::optional<QSet<qint64>> storedBeforeIds)
{
    return _conversations.syncConversationRoster(std::move(hiddenIds), std::move(serverIds), std::move(rows),
                                                 std::move(storedBeforeIds));
}

QCoro::Task<QStringList> MessageStore::getOrphanedMediaRefs(QStringList refs)
{
    return _conversations.getOrphanedMediaRefs(std::move(refs));
}

// Without a list the stored reactions stay as they are, while an empty list replaces them with
// none. The store also keeps the gaps: with 10 as the newest seq, storing 11 opens none, but
// storing 14 opens one below it.
QCoro::Task<> MessageStore::insertMessage(LocalMessage message, std::optional<QList<StoredReactionEntry>> reactions)
{
    return _messages.insertMessage(std::move(message), std::move(reactions));
}

// `ownUin` is needed to keep the user's own messages out of the unread count. For example, with 20
// as the newest seq stored before and 22 read, a page bringing new messages 21 to 24 from others
// adds two unread: 23 and 24.
QCoro::Task<> MessageStore::storeHistoryPage(LocalHistoryPage page, QString ownUin)
{
    return _messages.storeHistoryPage(std::move(page), std::move(ownUin));
}

// One transaction covers all the pages, so they are committed together; a loop over
// storeHistoryPage would use one for each page.
QCoro::Task<> MessageStore::insertSummaryPages(QList<LocalHistoryPage> pages, QString ownUin)
{
    return _messages.insertSummaryPages(std::move(pages), std::move(ownUin));
}

// The answers match the messages by position: if only the second of three was stored before, the
// result is true, false, true. A caller that moves its list in must keep what it needs to pair
// them up. Unlike insertMessage, this also counts unread messages, so counting them again with
// incrementUnread would count them twice.
QCoro::Task<QList<bool>> MessageStore::storeArrivedMessages(QList<LocalStoredMessageInsert> messages, QString ownUin)
{
    return _messages.storeArrivedMessages(std::move(messages), std::move(ownUin));
}

// `beforeSeq` is exclusive and the page comes oldest first, so the seq of its first message asks
// for the next older page: after 41 to 60, pass 41 to go on with 40 and below.
QCoro::Task<QList<LocalMessage>> MessageStore::getMessages(qint64 conversationId, int pageSize,
                                                           std::optional<qint64> beforeSeq, QString viewerUin)
{
    return _messages.getMessages(conversationId, pageSize, beforeSeq, std::move(viewerUin));
}

// False does not prove that the message was never deleted: the memory lasts 30 days, and
// removeMessagesGoneFromServer leaves none.
QCoro::Task<bool> MessageStore::wasMessageDeleted(qint64 messageId)
{
    return _messages.wasMessageDeleted(messageId);
}

QCoro::Task<std::optional<LocalMessage>> MessageStore::getMessageById(qint64 messageId, QString viewerUin)
{
    return _messages.getMessageById(messageId, std::move(viewerUin));
}

// The five link preview values share one type with each other and with `text`, so only their order
// tells them apart: URL, title, description, site name, image reference. A new field has to take
// the same place in the header, here and in the part.
QCoro::Task<> MessageStore::updateMessageContent(qint64 conversationId, qint64 messageId, std::optional<QString> text,
                                                 int editVersion, QDateTime editedAt,
                                                 std::optional<QString> linkPreviewUrl,
                                                 std::optional<QString> linkPreviewTitle,
                                                 std::optional<QString> linkPreviewDescription,
                                                 std::optional<QString> linkPreviewSiteName,
                                                 std::optional<QString> linkPreviewImageRef)
{
    return _messages.updateMessageContent(conversationId, messageId, std::move(text), editVersion, std::move(editedAt),
                                          std::move(linkPreviewUrl), std::move(linkPreviewTitle),
                                          std::move(linkPreviewDescription), std::move(linkPreviewSiteName),
                                          std::move(linkPreviewImageRef));
}

// Both ends are included: 5 and 5 gives at most the message with seq 5, and a `fromSeq` above
// `toSeq` matches nothing.
QCoro::Task<QList<qint64>> MessageStore::getMessageIdsBetween(qint64 conversationId, qint64 fromSeq, qint64 toSeq)
{
    return _messages.getMessageIdsBetween(conversationId, fromSeq, toSeq);
}

QCoro::Task<QList<qint64>> MessageStore::getMessageIdsNotSentBy(qint64 conversationId, QString senderUin)
{
    return _messages.getMessageIdsNotSentBy(conversationId, std::move(senderUin));
}

QCoro::Task<std::optional<qint64>> MessageStore::getNewestMessageSeq(qint64 conversationId)
{
    return _messages.getNewestMessageSeq(conversationId);
}

// Conversations without messages have no entry. QHash::value() gives 0 for a missing key, so use
// contains() or find() where that must be told from a real seq.
QCoro::Task<QHash<qint64, qint64>> MessageStore::getNewestMessageSeqs()
{
    return _messages.getNewestMessageSeqs();
}

// For deletions that must last: while they are remembered, a history page that still holds the
// messages does not bring them back. The references returned are the caller's only notice of which
// media are no longer used.
QCoro::Task<QStringList> MessageStore::deleteMessages(qint64 conversationId, QList<qint64> messageIds)
{
    return _messages.deleteMessages(conversationId, std::move(messageIds));
}

// Takes the same arguments as deleteMessages but leaves no memory. Using deleteMessages for
// messages merely missing from the server would keep them out for 30 days even if a later page
// brought them.
QCoro::Task<QStringList> MessageStore::removeMessagesGoneFromServer(qint64 conversationId, QList<qint64> messageIds)
{
    return _messages.removeMessagesGoneFromServer(conversationId, std::move(messageIds));
}

QCoro::Task<QList<LocalHistoryGap>> MessageStore::getHistoryGaps()
{
    return _messages.getHistoryGaps();
}

// The dropped gaps no longer show up in getHistoryGaps or getNewestHistoryGapWithin, so nothing
// would ask for those stretches again on their account.
QCoro::Task<> MessageStore::forgetHistoryGaps(qint64 conversationId)
{
    return _messages.forgetHistoryGaps(conversationId);
}

// An overlap is enough: a gap that starts below `fromSeq` is found too if it reaches into the
// range.
QCoro::Task<std::optional<LocalHistoryGap>> MessageStore::getNewestHistoryGapWithin(qint64 conversationId,
                                                                                    qint64 fromSeq, qint64 toSeq)
{
    return _messages.getNewestHistoryGapWithin(conversationId, fromSeq, toSeq);
}

// `add` chooses between setting and taking away this one reaction; the other reactions are not
// passed and need not be known, unlike in insertMessage, where a list replaces them all.
QCoro::Task<> MessageStore::setMessageReaction(qint64 conversationId, qint64 messageId, QString reactorUin,
                                               QString emoji, bool add, std::optional<QDateTime> at)
{
    return _messages.setMessageReaction(conversationId, messageId, std::move(reactorUin), std::move(emoji), add,
                                        std::move(at));
}

QCoro::Task<bool> MessageStore::hasReaction(qint64 messageId, QString reactorUin, QString emoji)
{
    return _messages.hasReaction(messageId, std::move(reactorUin), std::move(emoji));
}

QCoro::Task<> MessageStore::upsertMediaEntry(LocalMediaEntry entry)
{
    return _mediaEntries.upsertMediaEntry(std::move(entry));
}

QCoro::Task<std::optional<LocalMediaEntry>> MessageStore::getMediaEntry(QString mediaRef)
{
    return _mediaEntries.getMediaEntry(std::move(mediaRef));
}

// Not needed for the references that deleteMessages or removeMessagesGoneFromServer return, as
// their entries are deleted along with the messages.
QCoro::Task<> MessageStore::deleteMediaEntry(QString mediaRef)
{
    return _mediaEntries.deleteMediaEntry(std::move(mediaRef));
}

QCoro::Task<> MessageStore::enqueueOutboxMessage(OutboxMessage message)
{
    return _outbox.enqueueOutboxMessage(std::move(message));
}

QCoro::Task<QList<OutboxMessage>> MessageStore::getPendingOutboxMessages()
{
    return _outbox.getPendingOutboxMessages();
}

// `retryCount` goes on as given and nothing is added to it here, so the caller does the counting.
QCoro::Task<> MessageStore::markOutboxAttempt(QString clientMessageId, int retryCount, std::optional<QString> errorText)
{
    return _outbox.markOutboxAttempt(std::move(clientMessageId), retryCount, std::move(errorText));
}

QCoro::Task<> MessageStore::removeOutboxMessage(QString clientMessageId)
{
    return _outbox.removeOutboxMessage(std::move(clientMessageId));
}

// `isBot` comes before `isOnline`; swapped bools would compile.
QCoro::Task<> MessageStore::upsertContact(QString uin, QString displayName, std::optional<QString> username, bool isBot,
                                          bool isOnline, std::optional<QDateTime> lastSeenAt)
{
    return _contacts.upsertContact(std::move(uin), std::move(displayName), std::move(username), isBot, isOnline,
                                   std::move(lastSeenAt));
}

QCoro::Task<> MessageStore::replaceAllContacts(QList<QVariantMap> rows)
{
    return _contacts.replaceAllContacts(std::move(rows));
}

QCoro::Task<std::optional<LocalContact>> MessageStore::getContact(QString uin)
{
    return _contacts.getContact(std::move(uin));
}

QCoro::Task<QList<LocalContact>> MessageStore::getContacts()
{
    return _contacts.getContacts();
}

QCoro::Task<> MessageStore::deleteContact(QString uin)
{
    return _contacts.deleteContact(std::move(uin));
}

QCoro::Task<> MessageStore::setContactLocalDisplayName(QString uin, std::optional<QString> name)
{
    return _contacts.setContactLocalDisplayName(std::move(uin), std::move(name));
}

QCoro::Task<> MessageStore::updateContactPresence(QString uin, bool isOnline, std::optional<QDateTime> lastSeenAt)
{
    return _contacts.updateContactPresence(std::move(uin), isOnline, std::move(lastSeenAt));
}

QCoro::Task<> MessageStore::markContactsOffline() { return _contacts.markContactsOffline(); }

QCoro::Task<> MessageStore::applyPmPeerProfile(QString uin, QString displayName, std::optional<QString> username,
                                               bool createIfMissing)
{
    return _contacts.applyPmPeerProfile(std::move(uin), std::move(displayName), std::move(username), createIfMissing);
}

QCoro::Task<> MessageStore::reconcilePmPeerProfilesFromContacts()
{
    return _contacts.reconcilePmPeerProfilesFromContacts();
}

// The rows are maps with string keys, as in replaceAllContacts and syncConversationRoster, so the
// compiler cannot catch a misspelled or missing key.
QCoro::Task<> MessageStore::syncTasks(QList<QVariantMap> rows)
{
    return _tasks.syncTasks(std::move(rows));
}

// The task's own conversation comes first and its parent second, both as qint64, and the two dates
// at the end are creation, then update. Neither pair is protected by its types.
QCoro::Task<> MessageStore::upsertTaskConversation(qint64 conversationId, qint64 parentConversationId, QString title,
                                                   QString ownerUin, std::optional<QString> assigneeUin, int status,
                                                   std::optional<QDateTime> dueAt, std::optional<QString> description,
                                                   std::optional<qint64> sourceMessageId, QDateTime createdAt,
                                                   QDateTime updatedAt)
{
    return _tasks.upsertTaskConversation(conversationId, parentConversationId, std::move(title), std::move(ownerUin),
                                         std::move(assigneeUin), status, std::move(dueAt), std::move(description),
                                         sourceMessageId, std::move(createdAt), std::move(updatedAt));
}

QCoro::Task<QList<LocalConversation>> MessageStore::getTaskConversations(std::optional<qint64> parentConversationId)
{
    return _tasks.getTaskConversations(parentConversationId);
}

QCoro::Task<> MessageStore::upsertCallHistoryEntry(QString callId, qint64 conversationId, bool isOutgoing,
                                                   int mediaType, std::optional<QString> peerTitle, QString peerUin,
                                                   int state, QDateTime at)
{
    return _calls.upsertCallHistoryEntry(std::move(callId), conversationId, isOutgoing, mediaType, std::move(peerTitle),
                                         std::move(peerUin), state, std::move(at));
}

QCoro::Task<QList<LocalCallHistoryEntry>> MessageStore::getCallHistory(int limit)
{
    return _calls.getCallHistory(limit);
}

QCoro::Task<> MessageStore::deleteCallHistoryEntry(QString callId)
{
    return _calls.deleteCallHistoryEntry(std::move(callId));
}

QCoro::Task<> MessageStore::upsertPrivateContactNote(QString subjectUin, QString text, QDateTime updatedAt)
{
    return _notes.upsertPrivateContactNote(std::move(subjectUin), std::move(text), std::move(updatedAt));
}

QCoro::Task<QList<LocalPrivateContactNote>> MessageStore::getPrivateContactNotes()
{
    return _notes.getPrivateContactNotes();
}

QCoro::Task<> MessageStore::deletePrivateContactNote(QString subjectUin)
{
    return _notes.deletePrivateContactNote(std::move(subjectUin));
}

// The uin comes last here, while the conversation variant starts with its id. All three can be
// given as plain strings, since a QString converts to an optional, so a uin put first would
// compile.
QCoro::Task<> MessageStore::upsertUserAvatar(std::optional<QString> avatarPath, std::optional<QString> avatarRef,
                                             QString uin)
{
    return _avatars.upsertUserAvatar(std::move(avatarPath), std::move(avatarRef), std::move(uin));
}

QCoro::Task<std::optional<LocalUserAvatar>> MessageStore::getUserAvatar(QString uin)
{
    return _avatars.getUserAvatar(std::move(uin));
}

QCoro::Task<> MessageStore::deleteUserAvatar(QString uin)
{
    return _avatars.deleteUserAvatar(std::move(uin));
}

// `engine` and `status` are both plain strings, and the text, language and error that follow are
// all optional strings, so check the order at each call.
QCoro::Task<> MessageStore::upsertMessageTranscript(qint64 conversationId, qint64 messageId, QString engine,
                                                    QString status, std::optional<QString> text,
                                                    std::optional<QString> language, std::optional<QString> error)
{
    return _transcripts.upsertMessageTranscript(conversationId, messageId, std::move(engine), std::move(status),
                                                std::move(text), std::move(language), std::move(error));
}

// The message id alone is enough to look up a transcript, though storing one also takes the
// conversation.
QCoro::Task<std::optional<LocalMessageTranscript>> MessageStore::getMessageTranscript(qint64 messageId)
{
    return _transcripts.getMessageTranscript(messageId);
}

QCoro::Task<QList<LocalConversation>> MessageStore::searchConversations(QString query)
{
    return _search.searchConversations(std::move(query));
}

QCoro::Task<QList<LocalContact>> MessageStore::searchContacts(QString query)
{
    return _search.searchContacts(std::move(query));
}

QCoro::Task<QList<LocalConversation>> MessageStore::searchTaskConversations(QString query)
{
    return _search.searchTaskConversations(std::move(query));
}

// The query comes first and the viewer second, both as QString. The link, media, file and voice
// searches below have the same signature, so only the method name decides what is searched.
QCoro::Task<QList<LocalMessageSearchHit>> MessageStore::searchMessagesGlobal(QString query, QString viewerUin)
{
    return _search.searchMessagesGlobal(std::move(query), std::move(viewerUin));
}

QCoro::Task<QList<LocalMessageSearchHit>> MessageStore::searchLinkMessagesGlobal(QString query, QString viewerUin)
{
    return _search.searchLinkMessagesGlobal(std::move(query), std::move(viewerUin));
}

QCoro::Task<QList<LocalMessageSearchHit>> MessageStore::searchMediaMessagesGlobal(QString query, QString viewerUin)
{
    return _search.searchMediaMessagesGlobal(std::move(query), std::move(viewerUin));
}

QCoro::Task<QList<LocalMessageSearchHit>> MessageStore::searchFileMessagesGlobal(QString query, QString viewerUin)
{
    return _search.searchFileMessagesGlobal(std::move(query), std::move(viewerUin));
}

QCoro::Task<QList<LocalMessageSearchHit>> MessageStore::searchVoiceMessagesGlobal(QString query, QString viewerUin)
{
    return _search.searchVoiceMessagesGlobal(std::move(query), std::move(viewerUin));
}
