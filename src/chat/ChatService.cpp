/*
 * Gives callers one flat interface over the components of a shared ChatCore and does almost no
 * work itself. Commands go to the component in charge, simple reads go to the local store once the
 * context passes ensureActive(), and mute and pin settings come from separate singleton stores.
 * Changes are reported through the context's streams, while the plain getters return the current
 * state. The core is started by initialize() and shut down by dispose(), with the destructor
 * covering an owner that never disposed it.
 */
#include "chat/ChatService.h"

#include "chat/ChatCore.h"
#include "platform/AsyncTask.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "settings/ConversationPinStore.h"

// Arguments are taken by value and moved into the core. The three callbacks fill
// ChatSessionCallbacks by position, so their order here must follow the order of its fields.
// start() is not called here; that waits for initialize().
ChatService::ChatService(std::shared_ptr<TalvoProtocolClient> client,
                         ChatSessionCallbacks::SessionInvalidated onSessionInvalidated,
                         ChatSessionCallbacks::SessionUpdated onSessionUpdated,
                         ChatSessionCallbacks::ConnectAuthenticated connectAuthenticated, AccountSession session,
                         std::shared_ptr<MessageStore> store, ChatDependencies dependencies)
    : _core(
        std::make_shared<ChatCore>(std::move(client),
                                   ChatSessionCallbacks{std::move(onSessionInvalidated), std::move(onSessionUpdated),
                                                        std::move(connectAuthenticated)},
                                   std::move(session), std::move(store), std::move(dependencies)))
{}

ChatService::~ChatService()
{
    // A destructor cannot be a coroutine and so cannot await the disposal. It starts it detached
    // and passes the core by shared pointer rather than going through this object, which is gone
    // once the destructor returns. A core that is already disposed is left alone.
    if (!_core->context->isDisposed()) {
        startDetached(ChatCore::dispose(_core), QStringLiteral("ChatService.dispose"));
    }
}

QCoro::Task<> ChatService::initialize()
{
    // QCoro tasks run eagerly, so start() has been called by the time the caller receives the
    // task. An exception from it is kept in the task and appears when that is awaited.
    _core->start();
    co_return;
}

// Unlike the destructor, this hands the caller a task to await, so shutdown can be waited for. It
// does not look at isDisposed() first, so a second call reaches ChatCore::dispose() again.
QCoro::Task<> ChatService::dispose()
{
    return ChatCore::dispose(_core);
}

ChatConnectionState ChatService::connectionState() const
{
    return _core->context->connectionState();
}

AccountSession ChatService::session() const
{
    return _core->context->session();
}

// Goes through the supervisor rather than writing to the context, although session() reads from
// the context. A new session should therefore take this route and not be set beside it.
void ChatService::adoptSession(AccountSession session)
{
    _core->supervisor->adoptSession(std::move(session));
}

QCoro::Task<QList<LocalConversation>> ChatService::getConversations()
{
    // This method is not a coroutine, so ensureActive() runs at once, and an exception from it
    // leaves this call directly instead of waiting in the returned task. The other methods that
    // begin with this check behave the same way, so a caller's try block must enclose the call as
    // well as the co_await.
    _core->context->ensureActive();
    return _core->context->store().getConversations();
}

QCoro::Task<std::optional<LocalConversation>> ChatService::getConversation(qint64 conversationId)
{
    _core->context->ensureActive();
    return _core->context->store().getConversation(conversationId);
}

QCoro::Task<QList<LocalContact>> ChatService::getContacts()
{
    _core->context->ensureActive();
    return _core->context->store().getContacts();
}

QCoro::Task<std::optional<LocalContact>> ChatService::getContact(QString uin)
{
    _core->context->ensureActive();
    return _core->context->store().getContact(std::move(uin));
}

// The sync methods return the component's task directly, without a coroutine frame of their own
// and without an ensureActive() at this level.
QCoro::Task<> ChatService::refreshOnForeground()
{
    return _core->sync->refreshOnForeground();
}

QCoro::Task<> ChatService::syncContacts()
{
    return _core->sync->syncContacts();
}

QCoro::Task<> ChatService::syncContactCallPrivacyPolicies()
{
    return _core->sync->syncContactCallPrivacyPolicies();
}

QCoro::Task<> ChatService::syncConversationRoster()
{
    return _core->sync->syncConversationRoster();
}

QCoro::Task<> ChatService::syncTasks(SyncTasksOptions options)
{
    // Only the parent conversation id is taken from the options; a field added to SyncTasksOptions
    // has no effect until it is passed on here too.
    return _core->sync->syncTasks(options.parentConversationId);
}

QCoro::Task<> ChatService::refreshConversationSecurity(qint64 conversationId)
{
    return _core->security->refreshConversationSecurity(conversationId);
}

// ---- messages ----

QCoro::Task<HistoryResult> ChatService::fetchHistory(qint64 conversationId, HistoryPageOptions options)
{
    // Of the paging options only beforeSeq is used, and an unset value is passed on as it is. The
    // same unpacking happens in getMessages() and getMessagesFillingGaps().
    return _core->ingest->fetchHistory(conversationId, options.beforeSeq);
}

// Returns nothing to await, so the caller learns neither when the read mark is applied nor whether
// that succeeded.
void ChatService::markRead(qint64 conversationId, qint64 seq)
{
    _core->ingest->markRead(conversationId, seq);
}

// Takes the same arguments as getMessages() but goes to the gaps component instead of ingest. The
// choice between the two is the caller's, as neither falls back to the other here.
QCoro::Task<QList<LocalMessage>> ChatService::getMessagesFillingGaps(qint64 conversationId, int pageSize,
                                                                     HistoryPageOptions options)
{
    return _core->gaps->getMessagesFillingGaps(conversationId, pageSize, options.beforeSeq);
}

QCoro::Task<QList<LocalMessage>> ChatService::getMessages(qint64 conversationId, int pageSize,
                                                         HistoryPageOptions options)
{
    return _core->ingest->getMessages(conversationId, pageSize, options.beforeSeq);
}

// Reads through ingest, unlike the conversation and contact getters, which ask the store directly.
QCoro::Task<std::optional<LocalMessage>> ChatService::getMessageById(qint64 messageId)
{
    return _core->ingest->getMessageById(messageId);
}

QCoro::Task<std::optional<LocalHistoryGap>> ChatService::getNewestHistoryGapWithin(qint64 conversationId,
                                                                                   qint64 fromSeq, qint64 toSeq)
{
    // Reads the gap record straight from the store and does not ask the gaps component to fill it.
    _core->context->ensureActive();
    return _core->context->store().getNewestHistoryGapWithin(conversationId, fromSeq, toSeq);
}

// ---- the outbox ----

QCoro::Task<SendMessageDisposition> ChatService::sendMessage(qint64 conversationId, QString text,
                                                             std::optional<qint64> replyTo)
{
    // The text is moved on because this function returns before the task need be finished; a
    // reference to the local parameter would dangle by then. The same holds for the other by-value
    // strings and lists passed to tasks in this class.
    return _core->outbox->sendMessage(conversationId, std::move(text), replyTo);
}

QCoro::Task<QList<OutboxMessage>> ChatService::getPendingOutboxMessages(qint64 conversationId)
{
    return _core->outbox->getPendingOutboxMessages(conversationId);
}

// Outbox rows are addressed by the client's string id, not by the numeric message id that edits,
// pins and reactions use. The two are not interchangeable.
QCoro::Task<> ChatService::retryOutboxMessage(QString clientMessageId)
{
    return _core->outbox->retryOutboxMessage(std::move(clientMessageId));
}

QCoro::Task<> ChatService::cancelOutboxMessage(QString clientMessageId)
{
    return _core->outbox->cancelOutboxMessage(std::move(clientMessageId));
}

// Answers at once from the outbox component and awaits nothing, so a view can ask while it draws a
// row. It reports what hasFailedForGood() says, which is narrower than any failed attempt.
bool ChatService::hasOutboxMessageFailed(const QString &clientMessageId) const
{
    return _core->outbox->hasFailedForGood(clientMessageId);
}

// ---- edits, deletions, reactions, pins, typing ----

bool ChatService::isMessageEditingAvailable(const LocalConversation &conversation)
{
    // Needs only the conversation passed in: the rule is a static function of MessageActions, and
    // no part of the core is used.
    return MessageActions::isMessageEditingAvailable(conversation);
}

QCoro::Task<> ChatService::editMessage(qint64 conversationId, qint64 messageId, QString text)
{
    return _core->actions->editMessage(conversationId, messageId, std::move(text));
}

// One call covers a whole list of messages, and the single scope applies to all of them. Both are
// passed on unchecked, including an empty list.
QCoro::Task<> ChatService::deleteMessages(qint64 conversationId, QList<qint64> messageIds, int scope)
{
    return _core->actions->deleteMessages(conversationId, std::move(messageIds), scope);
}

// The emoji stands between the two ids, unlike in pinMessage(), where they are adjacent. Both ids
// are qint64, so the compiler does not notice if they are swapped.
QCoro::Task<> ChatService::toggleReaction(qint64 conversationId, QString emoji, qint64 messageId)
{
    return _core->actions->toggleReaction(conversationId, std::move(emoji), messageId);
}

QCoro::Task<> ChatService::pinMessage(qint64 conversationId, qint64 messageId)
{
    return _core->actions->pinMessage(conversationId, messageId);
}

QCoro::Task<> ChatService::unpinMessage(qint64 conversationId, qint64 messageId)
{
    return _core->actions->unpinMessage(conversationId, messageId);
}

// A synchronous answer from the actions component, which also handles pinning and unpinning. This
// is about messages inside a conversation; isConversationPinned() is about the conversation itself
// and uses another store.
bool ChatService::isMessagePinned(qint64 conversationId, qint64 messageId) const
{
    return _core->actions->isMessagePinned(conversationId, messageId);
}

QList<qint64> ChatService::pinnedMessageIdsForConversation(qint64 conversationId) const
{
    return _core->actions->pinnedMessageIdsForConversation(conversationId);
}

// Start and stop are separate calls with nothing to await, and nothing at this level pairs them or
// sends the stop by itself.
void ChatService::sendTypingStart(qint64 conversationId)
{
    _core->actions->sendTypingStart(conversationId);
}

void ChatService::sendTypingStop(qint64 conversationId)
{
    _core->actions->sendTypingStop(conversationId);
}

// ---- contacts, private conversations, tasks, notes ----

QCoro::Task<bool> ChatService::addContact(qint64 uin)
{
    // The network-facing contact calls take the UIN as a number, while the local name, notes and
    // presence take it as a string, so callers holding one form must convert it.
    return _core->contacts->addContact(uin);
}

QCoro::Task<bool> ChatService::removeContact(qint64 uin)
{
    return _core->contacts->removeContact(uin);
}

// An empty optional is passed on as such and stays distinct from a name that is an empty string.
// The check for an active context is made here, which addContact() and removeContact() do not do
// at this level.
QCoro::Task<> ChatService::setContactLocalDisplayName(QString uin, std::optional<QString> name)
{
    _core->context->ensureActive();
    return _core->contacts->setContactLocalDisplayName(std::move(uin), std::move(name));
}

QCoro::Task<std::optional<ContactInfo>> ChatService::lookupUser(qint64 uin)
{
    return _core->contacts->lookupUser(uin);
}

QCoro::Task<std::optional<ContactInfo>> ChatService::lookupUserByUsername(QString username)
{
    return _core->contacts->lookupUserByUsername(std::move(username));
}

// Only the title is taken out of the options, by move.
QCoro::Task<StartPmResult> ChatService::startPm(qint64 uin, StartPmOptions options)
{
    return _core->contacts->startPm(uin, std::move(options.title));
}

QCoro::Task<StartPmResult> ChatService::startSavedMessages()
{
    return _core->contacts->startSavedMessages();
}

QCoro::Task<std::optional<LocalConversation>> ChatService::createTask(CreateTaskOptions task)
{
    return _core->tasks->createTask(std::move(task));
}

QCoro::Task<std::optional<LocalConversation>> ChatService::updateTaskStatus(qint64 taskConversationId, int status,
                                                                            UpdateTaskStatusOptions options)
{
    return _core->tasks->updateTaskStatus(taskConversationId, status, options);
}

// Reads the store directly, while creating a task and changing its status go through the tasks
// component. An unset parent id reaches the store unset rather than being replaced by a default.
QCoro::Task<QList<LocalConversation>> ChatService::getTaskConversations(std::optional<qint64> parentConversationId)
{
    _core->context->ensureActive();
    return _core->context->store().getTaskConversations(parentConversationId);
}

// Writing or deleting a note requires an active context, but the two note getters below make no
// such check here.
QCoro::Task<> ChatService::setPrivateContactNote(QString subjectUin, QString text)
{
    _core->context->ensureActive();
    return _core->notes->setNote(std::move(subjectUin), std::move(text));
}

QCoro::Task<> ChatService::deletePrivateContactNote(QString subjectUin)
{
    _core->context->ensureActive();
    return _core->notes->deleteNote(std::move(subjectUin));
}

bool ChatService::hasPrivateContactNoteForUin(const QString &uin) const
{
    return _core->notes->hasNoteFor(uin);
}

std::optional<LocalPrivateContactNote> ChatService::privateContactNoteForUin(const QString &uin) const
{
    return _core->notes->noteFor(uin);
}

std::optional<PresenceEvent> ChatService::presenceForUin(const QString &uin) const
{
    return _core->contacts->presenceForUin(uin);
}

// Holds at most one UIN per call, so a view cannot list several people typing from this result
// alone.
std::optional<QString> ChatService::typingUinForConversation(qint64 conversationId) const
{
    return _core->typing->typingUin(conversationId);
}

// Mute and sound settings come from a singleton store and not from this service's core, so the
// answer does not depend on whether the core is started or disposed. Muted and sound enabled are
// two separate questions, and neither method consults the other.
bool ChatService::isConversationMuted(qint64 conversationId) const
{
    return ConversationNotificationSettingsStore::instance().isMuted(conversationId);
}

bool ChatService::isConversationNotificationSoundEnabled(qint64 conversationId) const
{
    return ConversationNotificationSettingsStore::instance().isSoundEnabled(conversationId);
}

bool ChatService::isConversationPinned(qint64 conversationId) const
{
    return ConversationPinStore::instance().isConversationPinned(conversationId);
}

// Writes to the same singleton that isConversationPinned() reads. Nothing is emitted on the
// conversation stream at this level.
QCoro::Task<> ChatService::setConversationPinned(qint64 conversationId, bool pinned)
{
    return ConversationPinStore::instance().setConversationPinned(conversationId, pinned);
}

// ---- local search ----

QCoro::Task<QList<LocalConversation>> ChatService::searchConversations(QString query)
{
    // The three searches for conversations, contacts and tasks pass only the query. The message
    // searches further down also pass the UIN of the current session.
    _core->context->ensureActive();
    return _core->context->store().searchConversations(std::move(query));
}

QCoro::Task<QList<LocalContact>> ChatService::searchContacts(QString query)
{
    _core->context->ensureActive();
    return _core->context->store().searchContacts(std::move(query));
}

QCoro::Task<QList<LocalConversation>> ChatService::searchTaskConversations(QString query)
{
    _core->context->ensureActive();
    return _core->context->store().searchTaskConversations(std::move(query));
}

QCoro::Task<QList<LocalMessageSearchHit>> ChatService::searchMessagesGlobal(QString query)
{
    _core->context->ensureActive();
    // The UIN is read from the session at the moment of the call, so a search started before
    // adoptSession() keeps the earlier value. The link, media, file and voice searches do the
    // same.
    return _core->context->store().searchMessagesGlobal(std::move(query), session().uin);
}

QCoro::Task<QList<LocalMessageSearchHit>> ChatService::searchLinkMessagesGlobal(QString query)
{
    _core->context->ensureActive();
    return _core->context->store().searchLinkMessagesGlobal(std::move(query), session().uin);
}

QCoro::Task<QList<LocalMessageSearchHit>> ChatService::searchMediaMessagesGlobal(QString query)
{
    _core->context->ensureActive();
    return _core->context->store().searchMediaMessagesGlobal(std::move(query), session().uin);
}

QCoro::Task<QList<LocalMessageSearchHit>> ChatService::searchFileMessagesGlobal(QString query)
{
    _core->context->ensureActive();
    return _core->context->store().searchFileMessagesGlobal(std::move(query), session().uin);
}

QCoro::Task<QList<LocalMessageSearchHit>> ChatService::searchVoiceMessagesGlobal(QString query)
{
    _core->context->ensureActive();
    return _core->context->store().searchVoiceMessagesGlobal(std::move(query), session().uin);
}

// ---- media messages and local media ----

QCoro::Task<> ChatService::sendImage(std::optional<QString> caption, qint64 conversationId, QString file,
                                     std::optional<qint64> replyTo)
{
    // Sending an image is the only one of the four media sends that takes a caption. An unset
    // caption is forwarded unset, not as an empty string.
    return _core->mediaSender->sendImage(std::move(caption), conversationId, std::move(file), replyTo);
}

QCoro::Task<> ChatService::sendVideo(qint64 conversationId, QString file, std::optional<qint64> replyTo)
{
    return _core->mediaSender->sendVideo(conversationId, std::move(file), replyTo);
}

QCoro::Task<> ChatService::sendFile(qint64 conversationId, QString file, std::optional<qint64> replyTo)
{
    return _core->mediaSender->sendFile(conversationId, std::move(file), replyTo);
}

// The staged callback is only handed on and never called here. It may outlive this call, so
// whatever it captures must stay valid on its own.
QCoro::Task<> ChatService::sendVoiceNote(qint64 conversationId, QString file, std::optional<qint64> replyTo,
                                         std::function<void()> staged)
{
    return _core->mediaSender->sendVoiceNote(conversationId, std::move(file), replyTo, std::move(staged));
}

QCoro::Task<std::optional<LocalMediaEntry>> ChatService::getMediaEntry(QString mediaRef)
{
    _core->context->ensureActive();
    return _core->mediaAccess->getMediaEntry(std::move(mediaRef));
}

// Gives a yes or no through a task, so it cannot be used directly while painting. Like the other
// media reads here, it checks the context before it reaches mediaAccess.
QCoro::Task<bool> ChatService::isMediaOnDevice(QString mediaRef)
{
    _core->context->ensureActive();
    return _core->mediaAccess->isOnDevice(std::move(mediaRef));
}

QCoro::Task<QString> ChatService::loadMediaFile(QString mediaRef, QString fileNameHint)
{
    _core->context->ensureActive();
    return _core->mediaAccess->loadMediaFile(std::move(mediaRef), std::move(fileNameHint));
}

QCoro::Task<QString> ChatService::loadImageFile(QString mediaRef)
{
    _core->context->ensureActive();
    return _core->mediaAccess->loadImageFile(std::move(mediaRef));
}

// Returns the image as bytes in memory, whereas loadImageFile() returns a string for a file.
QCoro::Task<QByteArray> ChatService::loadImageBytes(QString mediaRef)
{
    _core->context->ensureActive();
    return _core->mediaAccess->loadImageBytes(std::move(mediaRef));
}

QCoro::Task<QString> ChatService::loadPlayableVideoFile(QString mediaRef, QString fileNameHint)
{
    _core->context->ensureActive();
    return _core->mediaAccess->loadPlayableVideoFile(std::move(mediaRef), std::move(fileNameHint));
}

QCoro::Task<> ChatService::openAttachment(QString mediaRef, QString fileNameHint)
{
    _core->context->ensureActive();
    return _core->mediaAccess->openAttachment(std::move(mediaRef), std::move(fileNameHint));
}

QCoro::Task<> ChatService::openPlayableVideoAttachment(QString mediaRef, QString fileNameHint)
{
    _core->context->ensureActive();
    return _core->mediaAccess->openPlayableVideoAttachment(std::move(mediaRef), std::move(fileNameHint));
}

// Not const, unlike the presence and note lookups, yet it returns at once without a task. An empty
// result must be handled by the caller.
std::optional<QString> ChatService::avatarPathForUin(const QString &uin, std::optional<QString> avatarRefHint)
{
    return _core->avatars->avatarPathForUin(uin, std::move(avatarRefHint));
}

// The conversation may be an empty optional; it is passed on without a check, so callers need not
// test it first.
std::optional<QString> ChatService::avatarPathForConversation(const std::optional<LocalConversation> &conversation)
{
    return _core->avatars->avatarPathForConversation(conversation);
}

QCoro::Task<> ChatService::updateGroupAvatarFromFile(qint64 conversationId, QString file)
{
    // The last argument tells a channel from a group: false here, true in the channel version. For
    // conversation 42, updateChannelAvatarFromFile() ends as updateConversationAvatarFromFile(42,
    // file, true). The flag comes from the method chosen and is not compared with the
    // conversation's real type.
    return _core->avatars->updateConversationAvatarFromFile(conversationId, std::move(file), false);
}

QCoro::Task<> ChatService::updateChannelAvatarFromFile(qint64 conversationId, QString file)
{
    return _core->avatars->updateConversationAvatarFromFile(conversationId, std::move(file), true);
}

QCoro::Task<> ChatService::clearGroupAvatar(qint64 conversationId)
{
    // Uses the same flag as the avatar update: false for a group, true for a channel.
    return _core->avatars->clearConversationAvatar(conversationId, false);
}

QCoro::Task<> ChatService::clearChannelAvatar(qint64 conversationId)
{
    return _core->avatars->clearConversationAvatar(conversationId, true);
}

QCoro::Task<> ChatService::updateSelfAvatarFromFile(QString file)
{
    return _core->avatars->updateSelfAvatarFromFile(std::move(file));
}

QCoro::Task<> ChatService::clearSelfAvatar()
{
    return _core->avatars->clearSelfAvatar();
}

// Profile changes share the avatars component with the user's own picture instead of having a
// component of their own.
QCoro::Task<> ChatService::updateProfile(ProfileChanges changes)
{
    return _core->avatars->updateProfile(std::move(changes));
}

QCoro::Task<CreateGroupResult> ChatService::createGroup(QList<qint64> memberUins, QString title)
{
    return _core->admin->createGroup(std::move(memberUins), std::move(title));
}

// Takes no member list, unlike createGroup(), so inviting people to a channel is a separate step
// through inviteToChannel().
QCoro::Task<CreateChannelResult> ChatService::createChannel(QString title)
{
    return _core->admin->createChannel(std::move(title));
}

QCoro::Task<QList<GroupMember>> ChatService::listGroupMembers(qint64 conversationId)
{
    return _core->admin->listGroupMembers(conversationId);
}

QCoro::Task<QList<GroupMember>> ChatService::listChannelMembers(qint64 conversationId)
{
    return _core->admin->listChannelMembers(conversationId);
}

// Leaving a group, unsubscribing from a channel and deleting a chat are three different operations
// of the admin component. The caller picks one by the conversation's type, as nothing here checks
// that the id fits.
QCoro::Task<> ChatService::leaveGroup(qint64 conversationId)
{
    return _core->admin->leaveGroup(conversationId);
}

QCoro::Task<> ChatService::unsubscribeFromChannel(qint64 conversationId)
{
    return _core->admin->unsubscribeFromChannel(conversationId);
}

QCoro::Task<> ChatService::deleteChat(qint64 conversationId)
{
    return _core->admin->deleteChat(conversationId);
}

QCoro::Task<> ChatService::inviteToGroup(qint64 conversationId, qint64 uin)
{
    return _core->admin->inviteToGroup(conversationId, uin);
}

QCoro::Task<> ChatService::inviteToChannel(qint64 conversationId, qint64 uin)
{
    return _core->admin->inviteToChannel(conversationId, uin);
}

QCoro::Task<> ChatService::kickFromGroup(qint64 conversationId, qint64 memberUin)
{
    return _core->admin->kickFromGroup(conversationId, memberUin);
}

QCoro::Task<> ChatService::removeChannelMember(qint64 conversationId, qint64 memberUin)
{
    return _core->admin->removeChannelMember(conversationId, memberUin);
}

// The role is a plain int passed on without a range check here, and it follows two qint64 ids, so
// a mix-up of arguments can compile silently.
QCoro::Task<> ChatService::setGroupMemberRole(qint64 conversationId, qint64 memberUin, int role)
{
    return _core->admin->setGroupMemberRole(conversationId, memberUin, role);
}

QCoro::Task<> ChatService::setChannelMemberRole(qint64 conversationId, qint64 memberUin, int role)
{
    return _core->admin->setChannelMemberRole(conversationId, memberUin, role);
}

// Each setting is optional and an unset one is forwarded unset, so a caller can name just one:
// nullopt for banned with false for canSend mentions only sending. The channel version has no
// canSend, and its banned value must always be given.
QCoro::Task<> ChatService::setGroupMemberPolicy(qint64 conversationId, qint64 memberUin, std::optional<bool> banned, std::optional<bool> canSend)
{
    return _core->admin->setGroupMemberPolicy(conversationId, memberUin, banned, canSend);
}

QCoro::Task<> ChatService::setChannelMemberPolicy(qint64 conversationId, qint64 memberUin, bool banned)
{
    return _core->admin->setChannelMemberPolicy(conversationId, memberUin, banned);
}

QCoro::Task<QList<OwnDeviceInfo>> ChatService::listMyDevices()
{
    return _core->admin->listMyDevices();
}

QCoro::Task<bool> ChatService::revokeDevice(QString deviceId)
{
    return _core->admin->revokeDevice(std::move(deviceId));
}

// The task carries no transcript when it finishes; getMessageTranscript() is the call that returns
// one, and it may return an empty optional.
QCoro::Task<> ChatService::transcribeMessageMedia(LocalMessage message)
{
    return _core->transcription->transcribeMessageMedia(std::move(message));
}

QCoro::Task<std::optional<LocalMessageTranscript>> ChatService::getMessageTranscript(qint64 messageId)
{
    return _core->transcription->getMessageTranscript(messageId);
}

// The source conversation comes first and the target last, with the message between them. Both ids
// are qint64, so swapping them compiles and reverses the direction.
QCoro::Task<> ChatService::forwardMessage(qint64 sourceConversationId, LocalMessage source,
                                          qint64 targetConversationId)
{
    return _core->forwarder->forwardMessage(sourceConversationId, std::move(source), targetConversationId);
}

// ---- streams ----

ChatChangeStream<> ChatService::onConversationsChanged() const
{
    // The event has no payload, so a listener reads the list again with getConversations(). By
    // contrast, onMessagesChanged() carries a qint64 with each event.
    return _core->context->streams().conversations.stream();
}

ChatChangeStream<qint64> ChatService::onMessagesChanged() const
{
    return _core->context->streams().messages.stream();
}

ChatChangeStream<> ChatService::onContactsChanged() const
{
    return _core->context->streams().contacts.stream();
}

ChatChangeStream<> ChatService::onProfileChanged() const
{
    return _core->context->streams().profile.stream();
}

ChatChangeStream<> ChatService::onPrivateContactNotesChanged() const
{
    return _core->context->streams().privateNotes.stream();
}

// Delivers the same optional type that activeCall() returns, so a listener can take its first
// value from there and then follow the stream.
ChatChangeStream<std::optional<ActiveCallSession>> ChatService::onCallStateChanged() const
{
    return _core->context->streams().callState.stream();
}

ChatChangeStream<> ChatService::onCallHistoryChanged() const
{
    return _core->context->streams().callHistory.stream();
}

ChatChangeStream<> ChatService::onGroupVoiceRoomsChanged() const
{
    return _core->context->streams().groupVoiceRooms.stream();
}

ChatChangeStream<ChatConnectionState> ChatService::onConnectionStateChanged() const
{
    return _core->context->streams().connectionState.stream();
}

// Taken from the group voice engine itself and not from the context's streams, which is why its
// type is EventStream. Room changes arrive separately through onGroupVoiceRoomsChanged().
EventStream<std::optional<GroupCallMediaSnapshot>> ChatService::onGroupVoiceMediaChanged() const
{
    return _core->context->groupVoice().onStateChanged();
}

// Hands out a reference without ownership, so callers must not keep it beyond the engine's life.
// The method can be const because constness does not pass through the shared pointer to the core.
GroupVoiceMediaEngine &ChatService::groupCallMediaService() const
{
    return _core->context->groupVoice();
}

RemoteDesktopEngine &ChatService::remoteDesktopService() const
{
    return _core->context->remoteDesktop();
}

// ---- calls, remote desktop requests, call diagnostics ----

QCoro::Task<CallStartResult> ChatService::startCall(qint64 conversationId, CallMediaType mediaType)
{
    return _core->calls->startCall(conversationId, mediaType);
}

// Remote desktop requests go through the calls component like voice and video calls, and give the
// same result type. The engine returned by remoteDesktopService() is not used at this point.
QCoro::Task<CallStartResult> ChatService::startRemoteDesktop(qint64 conversationId)
{
    return _core->calls->startRemoteDesktop(conversationId);
}

QCoro::Task<CallActionResult> ChatService::acceptCall(QString callId)
{
    return _core->calls->acceptCall(std::move(callId));
}

QCoro::Task<CallActionResult> ChatService::rejectCall(QString callId)
{
    return _core->calls->rejectCall(std::move(callId));
}

QCoro::Task<CallActionResult> ChatService::hangupCall(QString callId)
{
    return _core->calls->hangupCall(std::move(callId));
}

// Takes no call id, unlike accepting, rejecting and hanging up, so the calls component decides
// which call it applies to. Group rooms have their own mute and speaker methods.
QCoro::Task<> ChatService::setCallMuted(bool muted)
{
    return _core->calls->setCallMuted(muted);
}

QCoro::Task<> ChatService::setSpeakerOn(bool on)
{
    return _core->calls->setSpeakerOn(on);
}

bool ChatService::hasRemoteCallVideo() const
{
    return _core->calls->hasRemoteCallVideo();
}

// The pointer is requested from the calls component each time and is not cached here.
VideoRenderer *ChatService::localVideoRenderer() const
{
    return _core->calls->localVideoRenderer();
}

VideoRenderer *ChatService::remoteVideoRenderer() const
{
    return _core->calls->remoteVideoRenderer();
}

std::optional<ActiveCallSession> ChatService::activeCall() const
{
    return _core->calls->activeCall();
}

// The limit is forwarded as given, with no lower or upper bound applied here.
QCoro::Task<QList<LocalCallHistoryEntry>> ChatService::getCallHistory(int limit)
{
    return _core->calls->getCallHistory(limit);
}

QCoro::Task<> ChatService::deleteCallHistoryEntry(QString callId)
{
    return _core->calls->deleteCallHistoryEntry(std::move(callId));
}

QCoro::Task<> ChatService::setContactCallPrivacy(QString uin, ContactCallPrivacy privacy)
{
    return _core->calls->setContactCallPrivacy(std::move(uin), privacy);
}

// Answers synchronously with a plain value and no optional, so the caller cannot tell from the
// result whether a setting was ever stored for this UIN.
ContactCallPrivacy ChatService::contactCallPrivacyForUin(const QString &uin) const
{
    return _core->calls->contactCallPrivacyForUin(uin);
}

// Yields a string once the upload task finishes; failures other than exceptions can show only in
// that string.
QCoro::Task<QString> ChatService::uploadCallDiagnostics(QString callId)
{
    return _core->calls->uploadCallDiagnostics(std::move(callId));
}

// ---- group voice rooms ----

QCoro::Task<GroupCallRoomResult> ChatService::createGroupVoiceRoom(qint64 conversationId)
{
    // Creating a room is keyed by conversation, whereas joining, leaving and ending use the room's
    // own string id.
    return _core->groupVoiceRooms->createRoom(conversationId);
}

QCoro::Task<GroupCallParticipantResult> ChatService::joinGroupVoiceRoom(QString roomId)
{
    return _core->groupVoiceRooms->joinRoom(std::move(roomId));
}

QCoro::Task<GroupCallParticipantResult> ChatService::leaveGroupVoiceRoom(QString roomId)
{
    return _core->groupVoiceRooms->leaveRoom(std::move(roomId));
}

// Separate from leaveGroupVoiceRoom(), though both take a room id and give the same result type,
// so picking the wrong one is not caught by the compiler.
QCoro::Task<GroupCallParticipantResult> ChatService::endGroupVoiceRoom(QString roomId)
{
    return _core->groupVoiceRooms->endRoom(std::move(roomId));
}

QCoro::Task<bool> ChatService::syncGroupVoiceRoomForConversation(qint64 conversationId)
{
    return _core->groupVoiceRooms->syncRoomForConversation(conversationId);
}

// Being joined to a room and being connected to its media are tracked by separate questions,
// isJoinedToGroupVoiceRoom() and isConnectedToGroupVoiceRoomMedia(). This call concerns the media
// side.
QCoro::Task<> ChatService::ensureGroupVoiceRoomMediaConnected(QString roomId)
{
    return _core->groupVoiceRooms->ensureMediaConnected(std::move(roomId));
}

bool ChatService::isConnectedToGroupVoiceRoomMedia(const QString &roomId) const
{
    return _core->groupVoiceRooms->isConnectedToMedia(roomId);
}

std::optional<ActiveGroupVoiceRoom> ChatService::groupVoiceRoomForConversation(qint64 conversationId) const
{
    return _core->groupVoiceRooms->roomForConversation(conversationId);
}

// Takes the whole room value, not its id, so the caller supplies a snapshot from
// groupVoiceRoomForConversation() or visibleGroupVoiceRooms(), which may be older than the current
// state.
bool ChatService::isJoinedToGroupVoiceRoom(const ActiveGroupVoiceRoom &room) const
{
    return _core->groupVoiceRooms->isJoined(room);
}

QList<ActiveGroupVoiceRoom> ChatService::visibleGroupVoiceRooms() const
{
    return _core->groupVoiceRooms->visibleRooms();
}

QList<GroupVoiceHistoryEvent> ChatService::groupVoiceHistoryForConversation(qint64 conversationId) const
{
    return _core->groupVoiceRooms->historyForConversation(conversationId);
}

// Goes through the rooms component and not straight to the engine from groupCallMediaService(),
// and like setCallMuted() it names no target.
QCoro::Task<> ChatService::setGroupVoiceRoomMuted(bool muted)
{
    return _core->groupVoiceRooms->setMuted(muted);
}

QCoro::Task<> ChatService::setGroupVoiceRoomSpeakerOn(bool on)
{
    return _core->groupVoiceRooms->setSpeakerOn(on);
}
