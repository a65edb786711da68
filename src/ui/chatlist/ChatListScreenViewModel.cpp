/*
 * Keeps the chat list current and carries out what the user does on it. After start() has wired
 * the notices, a change of conversations, contacts or pins goes through _requestLoad to _load,
 * which stores the sorted conversations and the context of names and pins; _redraw then builds
 * rows from both and hands them to the list model and the search. Changes of notes or language
 * need no read and go straight to _redraw. User actions run as detached coroutines that report
 * through signals and do not edit the stored list themselves, so a row moves or goes only after a
 * later read.
 */
#include "ui/chatlist/ChatListScreenViewModel.h"

#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "settings/ConversationPinStore.h"
#include "ui/chatlist/ChatListTexts.h"
#include "ui/chatlist/CreateGroupPayload.h"
#include "ui/chatlist/ListErrorText.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppNavigator.h"

#include <algorithm>

namespace {

// These numbers leave the class in the maps of actionsFor, so whoever handles the chosen entry
// must use the same values.
constexpr int choicePin = 1;
constexpr int choiceDelete = 2;
constexpr int ownerRole = 2;

QLocale screenLocale()
{
    // Any language other than Russian gets English dates and weekdays.
    return QLocale(AppLocalizations::instance().localeName() == u"ru" ? QLocale::Russian : QLocale::English);
}

QDate today() { return Clock::instance().now().toLocalTime().date(); }

} // namespace

ChatListScreenViewModel::ChatListScreenViewModel(QObject *parent) : QObject(parent) {}

ChatListScreenViewModel::~ChatListScreenViewModel()
{
    // The lambdas behind these connections use members, and QObject would cut the connections only
    // in its own destructor, after the members are gone.
    disconnect(_pinConnection);
    disconnect(_languageConnection);
}

ChatService *ChatListScreenViewModel::service() const { return _chat ? _chat->chat().get() : nullptr; }

const QString &ChatListScreenViewModel::ownUin() const { return _ownUin; }

void ChatListScreenViewModel::setQuery(const QString &query)
{
    // Compares the raw text, so adding a space still counts as a change, although searching()
    // trims.
    if (query == _query) {
        return;
    }
    _query = query;
    _search.setQuery(query);
    Q_EMIT changed();
}

void ChatListScreenViewModel::start()
{
    if (_started) {
        return;
    }
    // Set before the service is looked up, so a call that finds none still uses up the one start.
    // The session must therefore be in place before.
    _started = true;
    ChatService *chat = service();
    if (!chat) {
        return;
    }
    _ownUin = _chat->uin();
    _context.ownUin = _ownUin;
    // The sources must be set before the first read lands, since _redraw refreshes the search. The
    // lambdas ask for the service on each call instead of holding the pointer, and give an empty
    // path or false when there is none.
    _search.setSources([this] { return service(); },
                       SearchRowSources{
                           .ownUin = _ownUin,
                           .conversationRow = [this](const LocalConversation &c) { return rowFor(c, false, today(), screenLocale()); },
                           .avatarPathForUin =
                               [this](const QString &uin) {
                                   ChatService *chat = service();
                                   return chat ? chat->avatarPathForUin(uin).value_or(QString()) : QString();
                               },
                           .avatarPathForConversation =
                               [this](const LocalConversation &c) {
                                   ChatService *chat = service();
                                   return chat ? chat->avatarPathForConversation(c).value_or(QString()) : QString();
                               },
                           .hasPrivateNote =
                               [this](const QString &uin) {
                                   ChatService *chat = service();
                                   return chat && chat->hasPrivateContactNoteForUin(uin);
                               },
                       });
    // Names and conversations are kept as copies from the last read, so these two notices need a
    // new one. Notes are asked from the service while a row is built, so a redraw is enough for
    // them.
    _subscriptions.push_back(chat->onConversationsChanged().listen([this] { _requestLoad(); }));
    _subscriptions.push_back(chat->onContactsChanged().listen([this] { _requestLoad(); }));
    _subscriptions.push_back(chat->onPrivateContactNotesChanged().listen([this] { _redraw(); }));
    // Pins are copied into the context by _load and also decide the order, so a redraw alone would
    // show the old state.
    _pinConnection = connect(&ConversationPinStore::instance().notifier(), &ChangeNotifier::changed, this,
                             [this] { _requestLoad(); });
    _languageConnection = connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, [this] { _redraw(); });
    // The notices only tell of later changes; this call brings the first content.
    _requestLoad();
}

void ChatListScreenViewModel::_requestLoad()
{
    // The gate says no while a read is running and remembers the request, which _finishLoad then
    // picks up.
    if (_reloads.request()) {
        startDetached(_load(), QStringLiteral("chatList.load"));
    }
}

QCoro::Task<> ChatListScreenViewModel::_load()
{
    // The screen can be destroyed while the coroutine waits. The pointer turns null then, and it
    // has to be checked after a wait before any member is touched.
    QPointer self(this);
    QList<LocalConversation> conversations;
    QList<LocalContact> contacts;
    try {
        ChatService *chat = service();
        if (!chat) {
            _finishLoad();
            co_return;
        }
        // Both reads run side by side.
        auto conversationsRead = chat->getConversations();
        auto contactsRead = chat->getContacts();
        // Both results stay in locals until the two reads have succeeded, so a failure cannot
        // leave new conversations beside old contact names.
        conversations = co_await std::move(conversationsRead);
        contacts = co_await std::move(contactsRead);
    } catch (...) {
        // A failed read changes nothing on the screen.
        if (self) {
            _finishLoad();
        }
        co_return;
    }
    if (!self || !service()) {
        co_return;
    }
    ChatService *chat = service();
    // Tasks are dropped before anything is stored, so _find does not know them either: actionsFor
    // and deleteQuestion come back empty for a task's id.
    conversations.removeIf([](const LocalConversation &c) { return c.type() == LocalConversation::typeTask; });
    QHash<QString, QString> names;
    for (const LocalContact &contact : contacts) {
        const QString name = contact.displayName().trimmed();
        // A contact with a blank name is entered under its UIN label, so conversationTitle uses
        // that label and not the conversation's stored title.
        names.insert(contact.uin(), name.isEmpty() ? ChatListTexts::uinLabel(contact.uin()) : name);
    }
    _context.contactNames = std::move(names);
    // The set is rebuilt from nothing so that removed pins disappear. This has to come before
    // sorting, because sortKey reads it.
    _context.pinned.clear();
    for (const LocalConversation &conversation : conversations) {
        if (chat->isConversationPinned(conversation.conversationId())) {
            _context.pinned.insert(conversation.conversationId());
        }
    }
    _conversations = ChatListRows::sorted(std::move(conversations), _context);
    // Must be cleared before _redraw, which does nothing while loading is true. The changed signal
    // after it tells the screen that loading has ended.
    _loading = false;
    _redraw();
    Q_EMIT changed();
    // Comes last, so that a follow-up read starts only when this one's results are stored and
    // shown.
    _finishLoad();
}

void ChatListScreenViewModel::_finishLoad()
{
    // True means that a notice arrived during the read. Five notices in that time still lead to a
    // single further read.
    if (_reloads.finish()) {
        startDetached(_load(), QStringLiteral("chatList.load"));
    }
}

// Combines the stored conversation and the context with live answers from the service. Without a
// service the row is still complete in title, time and unread count, but has no typing text, marks
// or avatar path.
ChatListRow ChatListScreenViewModel::rowFor(const LocalConversation &conversation, bool withTyping, const QDate &today,
                                            const QLocale &locale)
{
    ChatService *chat = service();
    ChatListRow row;
    row.conversationId = conversation.conversationId();
    row.type = conversation.type();
    row.typeIcon = ChatListRows::conversationTypeIcon(conversation, _ownUin);
    row.title = ChatListRows::conversationTitle(conversation, _context);
    // Someone typing replaces the last message's preview. The search passes false here and so
    // keeps the preview.
    const std::optional<QString> typing =
        withTyping && chat ? chat->typingUinForConversation(conversation.conversationId()) : std::nullopt;
    row.subtitle = typing ? ChatListRows::typingSubtitle(*typing, _ownUin, row.title)
                          : ChatListRows::conversationSubtitle(conversation.lastMessageText());
    row.timeLabel = ChatListRows::formatTime(conversation.lastMessageAt(), today, locale);
    row.unreadCount = conversation.unreadCount();
    // Taken from the context and not from the service, so the pin mark agrees with the order the
    // rows were sorted in.
    row.pinned = _context.pinned.contains(conversation.conversationId());
    row.avatarKind = ChatListRows::conversationAvatarKind(conversation, _ownUin);
    row.savedMessages = ChatListRows::isSavedMessages(conversation, _ownUin);
    // The peer is dereferenced only behind hasPeerMarks, which guarantees it. Saved messages and
    // private chats without a peer match neither branch and keep the default marks and path.
    if (chat && ChatListRows::hasPeerMarks(conversation, _ownUin)) {
        const QString &peer = *conversation.peerUin();
        const auto presence = chat->presenceForUin(peer);
        row.online = presence && presence->isOnline;
        row.privateNote = chat->hasPrivateContactNoteForUin(peer);
        row.avatarPath = chat->avatarPathForUin(peer).value_or(QString());
    } else if (chat && (conversation.type() == LocalConversation::typeGroup
                        || conversation.type() == LocalConversation::typeChannel)) {
        row.avatarPath = chat->avatarPathForConversation(conversation).value_or(QString());
    }
    return row;
}

void ChatListScreenViewModel::_redraw()
{
    // A change of notes or language before the first read can be dropped, because that read ends
    // in a redraw of its own.
    if (_loading) {
        return;
    }
    const QDate now = today();
    const QLocale locale = screenLocale();
    QList<ChatListRow> rows;
    rows.reserve(_conversations.size());
    for (const LocalConversation &conversation : std::as_const(_conversations)) {
        rows.append(rowFor(conversation, true, now, locale));
    }
    // The list goes first and the search follows, as its conversation rows are made by rowFor from
    // the same context.
    _model.apply(std::move(rows));
    _search.refresh();
    Q_EMIT redrawn();
}

// The pointer leads into _conversations and holds only until _load replaces that list, so it must
// not be kept across a wait. Null means an id that is not in the list.
const LocalConversation *ChatListScreenViewModel::_find(qint64 conversationId) const
{
    const auto found = std::find_if(_conversations.cbegin(), _conversations.cend(),
                                    [conversationId](const LocalConversation &c) { return c.conversationId() == conversationId; });
    return found == _conversations.cend() ? nullptr : &*found;
}

bool ChatListScreenViewModel::openConversation(qint64 conversationId, const QString &title, qint64 initialMessageId)
{
    if (!_chat) {
        return false;
    }
    QVariantMap properties{{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                           {QStringLiteral("conversationId"), conversationId},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("selfUin"), _ownUin}};
    // Zero stands for no particular message. The property is then left out, and the dialog keeps
    // its own default.
    if (initialMessageId != 0) {
        properties.insert(QStringLiteral("initialMessageId"), initialMessageId);
    }
    return AppNavigator::instance().open(QStringLiteral("DialogScreen"), properties);
}

QVariantList ChatListScreenViewModel::actionsFor(qint64 conversationId) const
{
    const LocalConversation *conversation = _find(conversationId);
    if (!conversation || ChatListRows::isSavedMessages(*conversation, _ownUin)) {
        return {};
    }
    const ChatService *chat = service();
    // Asks the service and not the context, so the entry's text follows the present pin state even
    // before the list has been read again. Without a service the entry offers to pin.
    const bool pinned = chat && chat->isConversationPinned(conversationId);
    return {QVariantMap{{QStringLiteral("choice"), choicePin},
                        {QStringLiteral("text"), pinned ? ChatListTexts::unpinChat() : ChatListTexts::pinChat()}},
            QVariantMap{{QStringLiteral("choice"), choiceDelete}, {QStringLiteral("text"), ChatListTexts::deleteAction()}}};
}

void ChatListScreenViewModel::togglePin(qint64 conversationId)
{
    const ChatService *chat = service();
    if (!chat) {
        return;
    }
    // The state is read once at the tap and handed on, so the request and the notice after it
    // refer to the same starting point.
    startDetached(_togglePin(conversationId, chat->isConversationPinned(conversationId)), QStringLiteral("chatList.pin"));
}

QCoro::Task<> ChatListScreenViewModel::_togglePin(qint64 conversationId, bool pinned)
{
    QPointer self(this);
    // The argument is the state before the tap: with pinned true this call unpins, and the notice
    // below says so.
    co_await service()->setConversationPinned(conversationId, !pinned);
    if (self) {
        Q_EMIT notice(pinned ? ChatListTexts::chatUnpinned() : ChatListTexts::chatPinned());
    }
}

// Serves as the rule for what may be deleted as well as the text: deleteConversation refuses
// whenever this is empty, so a new case must return some text to be deletable.
QString ChatListScreenViewModel::deleteQuestion(qint64 conversationId) const
{
    const LocalConversation *conversation = _find(conversationId);
    if (!conversation || ChatListRows::isSavedMessages(*conversation, _ownUin)) {
        return QString();
    }
    switch (conversation->type()) {
    case LocalConversation::typeGroup:
        // Leaving a group one owns dissolves it for every member: say so before it happens.
        if (conversation->groupRole() == ownerRole) {
            return ChatListTexts::leaveAndDelete() + QLatin1Char('\n') + ChatListTexts::ownedGroupWarning();
        }
        return ChatListTexts::leaveAndDelete();
    case LocalConversation::typeChannel:
        return ChatListTexts::leaveAndDelete();
    default:
        return ChatListTexts::deleteThisChat();
    }
}

void ChatListScreenViewModel::deleteConversation(qint64 conversationId)
{
    if (!service() || deleteQuestion(conversationId).isEmpty()) {
        // A refusal is also answered with the signal, so a caller that waits for the outcome is
        // not left hanging.
        Q_EMIT deleteFinished(conversationId, false);
        return;
    }
    startDetached(_delete(conversationId), QStringLiteral("chatList.delete"));
}

// Reports each outcome with a notice followed by deleteFinished, as long as the screen exists. The
// row is not taken out of _conversations here.
QCoro::Task<> ChatListScreenViewModel::_delete(qint64 conversationId)
{
    QPointer self(this);
    try {
        co_await service()->deleteChat(conversationId);
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
            Q_EMIT deleteFinished(conversationId, false);
        }
        co_return;
    }
    // Stands outside the check of self, so the sound plays even when the user has left the screen
    // in the meantime.
    startDetached(SoundService::instance().playTrash(), QStringLiteral("chatList.trashSound"));
    if (self) {
        Q_EMIT notice(ChatListTexts::chatDeleted());
        Q_EMIT deleteFinished(conversationId, true);
    }
}

void ChatListScreenViewModel::prepareGroupDialog()
{
    if (service()) {
        startDetached(_prepareGroupDialog(), QStringLiteral("chatList.groupCandidates"));
    }
}

QCoro::Task<> ChatListScreenViewModel::_prepareGroupDialog()
{
    QPointer self(this);
    const QList<LocalContact> contacts = co_await service()->getContacts();
    // The service is checked again because the next line dereferences it and the session may have
    // ended during the wait. The second check needs only self, as no further call to the service
    // follows.
    if (!self || !service()) {
        co_return;
    }
    const QList<LocalConversation> conversations = co_await service()->getConversations();
    if (!self) {
        co_return;
    }
    QVariantList candidates;
    for (const LocalContact &candidate : groupCandidates(contacts, conversations, _ownUin)) {
        candidates.append(QVariantMap{{QStringLiteral("uin"), candidate.uin()}, {QStringLiteral("name"), candidate.displayName()}});
    }
    Q_EMIT groupDialogRequested(candidates);
}

void ChatListScreenViewModel::createGroup(const QString &title, const QStringList &selectedUins)
{
    const std::optional<CreateGroupPayload> payload = CreateGroupPayload::from(title, selectedUins);
    // No payload means that the title or the selection was not accepted, and then nothing is
    // started.
    if (payload && service()) {
        startDetached(_createGroup(payload->memberUins, payload->title), QStringLiteral("chatList.createGroup"));
    }
}

// The arguments are taken by value because the coroutine outlives the caller's variables;
// references could dangle after the first wait.
QCoro::Task<> ChatListScreenViewModel::_createGroup(QList<qint64> members, QString title)
{
    QPointer self(this);
    try {
        const CreateGroupResult created = co_await service()->createGroup(std::move(members), std::move(title));
        if (self) {
            // Opens the group under the title the service returned, which need not be the one
            // typed in.
            openConversation(created.conversationId, created.title);
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
        }
    }
}

void ChatListScreenViewModel::createChannel(const QString &title)
{
    // Repeats the check the dialog can make through isValidTitle, then passes on the trimmed text:
    // "  News " becomes "News", and a title of spaces does nothing.
    if (isValidTitle(title) && service()) {
        startDetached(_createChannel(title.trimmed()), QStringLiteral("chatList.createChannel"));
    }
}

QCoro::Task<> ChatListScreenViewModel::_createChannel(QString title)
{
    QPointer self(this);
    try {
        const CreateChannelResult created = co_await service()->createChannel(std::move(title));
        // If the screen has gone, the channel still exists but no page is opened for it.
        if (self) {
            openConversation(created.conversationId, created.title);
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
        }
    }
}

void ChatListScreenViewModel::openSearchResult(int row)
{
    // Null covers a row number that no longer matches a result, for instance after the results
    // have changed.
    const SearchRow *result = _search.at(row);
    if (!result) {
        return;
    }
    switch (result->kind) {
    case SearchRow::Conversation:
    // A task is stored as a conversation, so its id opens the same page, although the chat list
    // leaves tasks out.
    case SearchRow::Task:
        openConversation(result->tile.conversationId, result->tile.title);
        break;
    case SearchRow::Message:
        openConversation(result->tile.conversationId, result->tile.title, result->messageId);
        break;
    case SearchRow::Contact:
        if (service()) {
            // A contact result is opened by its UIN, turned from text into a number ("201" becomes
            // 201). The title is copied into the coroutine, since the result row may be replaced
            // while it waits.
            startDetached(_openContact(result->uin.toLongLong(), result->tile.title), QStringLiteral("chatList.openContact"));
        }
        break;
    case SearchRow::Header:
        break;
    }
}

QCoro::Task<> ChatListScreenViewModel::_openContact(qint64 uin, QString title)
{
    QPointer self(this);
    try {
        const StartPmOptions options{.title = title};
        // The conversation id to open is known only from this answer, so the page has to wait for
        // it. The title stays the one from the contact's tile.
        const StartPmResult started = co_await service()->startPm(uin, options);
        if (self) {
            openConversation(started.conversationId, title);
        }
    } catch (...) {
        // A contact that cannot be opened leaves the screen as it is.
    }
}
