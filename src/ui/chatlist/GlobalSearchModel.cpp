/*
 * Turns the search field's text into rows by running eight searches side by side and showing their
 * combined outcome. setQuery() and refresh() both go through _request(), where the gate lets one
 * _run() work at a time and remembers requests made meanwhile. _run() works on a copy of the
 * query, applies its results if that query is still current, then asks the gate whether to run
 * again. setSources() has to come first, as without a service no search starts.
 */
#include "ui/chatlist/GlobalSearchModel.h"

#include "chat/ChatService.h"
#include "platform/AsyncTask.h"

namespace {

// Starts the search at once (QCoro tasks are eager) and never throws, also when starting it
// throws, so all searches run side by side and each is awaited to its end.
template<typename T>
QCoro::Task<std::optional<T>> settled(std::function<QCoro::Task<T>()> start)
{
    // start is held by value in the coroutine frame, so the query captured in it outlives the
    // suspension.
    try {
        T value = co_await start();
        co_return value;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

GlobalSearchModel::GlobalSearchModel(QObject *parent) : KeyedRowsModel(parent) {}

void GlobalSearchModel::setSources(std::function<ChatService *()> service, SearchRowSources sources)
{
    _service = std::move(service);
    _sources = std::move(sources);
}

void GlobalSearchModel::setQuery(const QString &query)
{
    // The raw text is compared, so "ann" and "ann " count as different queries although blankness
    // is judged on the trimmed text.
    if (query == _query) {
        return;
    }
    _query = query;
    // Without a search to wait for, the outcome is set here: a blank query shows an empty list,
    // other text without a service shows "nothing found".
    if (_query.trimmed().isEmpty() || !_service || !_service()) {
        _running = false;
        _nothingFound = !_query.trimmed().isEmpty();
        apply({});
        Q_EMIT stateChanged();
        return;
    }
    // The state is set before the request because the coroutine starts inside that call and may
    // clear _running before it returns. The previous rows stay until the new results are applied.
    _running = true;
    _nothingFound = false;
    Q_EMIT stateChanged();
    _request();
}

void GlobalSearchModel::refresh()
{
    if (!_query.trimmed().isEmpty()) {
        _request();
    }
}

void GlobalSearchModel::_request()
{
    // When a search is already under way, nothing starts here; the request is picked up by
    // finish() at the end of that search.
    if (_searches.request()) {
        startDetached(_run(), QStringLiteral("chatList.search"));
    }
}

QCoro::Task<> GlobalSearchModel::_run()
{
    // The model may be destroyed while the coroutine is suspended; this pointer then becomes null.
    QPointer self(this);
    const QString query = _query;
    ChatService *chat = _service ? _service() : nullptr;
    std::optional<ChatGlobalSearchResults> results;
    if (chat && !query.trimmed().isEmpty()) {
        // Every search is started before the first co_await below. Awaiting each one where it is
        // created would run them one after another.
        auto conversations = settled<QList<LocalConversation>>([chat, query] { return chat->searchConversations(query); });
        auto contacts = settled<QList<LocalContact>>([chat, query] { return chat->searchContacts(query); });
        auto messages = settled<QList<LocalMessageSearchHit>>([chat, query] { return chat->searchMessagesGlobal(query); });
        auto links = settled<QList<LocalMessageSearchHit>>([chat, query] { return chat->searchLinkMessagesGlobal(query); });
        auto media = settled<QList<LocalMessageSearchHit>>([chat, query] { return chat->searchMediaMessagesGlobal(query); });
        auto files = settled<QList<LocalMessageSearchHit>>([chat, query] { return chat->searchFileMessagesGlobal(query); });
        auto voice = settled<QList<LocalMessageSearchHit>>([chat, query] { return chat->searchVoiceMessagesGlobal(query); });
        auto tasks = settled<QList<LocalConversation>>([chat, query] { return chat->searchTaskConversations(query); });
        auto c = co_await std::move(conversations);
        auto u = co_await std::move(contacts);
        auto m = co_await std::move(messages);
        auto l = co_await std::move(links);
        auto d = co_await std::move(media);
        auto f = co_await std::move(files);
        auto v = co_await std::move(voice);
        auto t = co_await std::move(tasks);
        // One failed search discards the other seven results. The order must match the fields of
        // ChatGlobalSearchResults: the five message lists share a type, so the compiler would not
        // notice two of them swapped.
        if (c && u && m && l && d && f && v && t) {
            results = ChatGlobalSearchResults{*c, *u, *m, *l, *d, *f, *v, *t};
        }
    }
    // This has to precede any use of a member, the gate included.
    if (!self) {
        co_return;
    }
    // If "an" became "ann" during the search, these results are dropped and _running stays true
    // for the run that follows.
    if (query == _query) {
        const bool empty = !results || results->isEmpty();
        // empty is tested first, so a missing result is not dereferenced.
        apply(empty ? QList<SearchRow>{} : searchRows(*results, _sources));
        _running = false;
        _nothingFound = empty;
        Q_EMIT stateChanged();
        Q_EMIT applied();
    }
    // Reached for dropped results too; skipping it would leave the gate closed and the newer query
    // unsearched. The next run reads _query afresh.
    if (_searches.finish()) {
        startDetached(_run(), QStringLiteral("chatList.search"));
    }
}

QVariant GlobalSearchModel::data(const QModelIndex &index, int role) const
{
    // at() returns null for row -1 of an invalid index, so it can be called before the validity
    // check.
    const SearchRow *row = at(index.row());
    if (!index.isValid() || !row) {
        return {};
    }
    const ChatListRow &tile = row->tile;
    switch (role) {
    case KindRole:
        return int(row->kind);
    case TitleRole:
        return tile.title;
    case SubtitleRole:
        return tile.subtitle;
    case ConversationIdRole:
        return tile.conversationId;
    case MessageIdRole:
        return row->messageId;
    case UinRole:
        return row->uin;
    case TypeIconRole:
        return tile.typeIcon;
    case TimeLabelRole:
        return tile.timeLabel;
    case UnreadCountRole:
        return tile.unreadCount;
    case PinnedRole:
        return tile.pinned;
    case OnlineRole:
        return tile.online;
    case PrivateNoteRole:
        return tile.privateNote;
    case AvatarKindRole:
        return int(tile.avatarKind);
    case AvatarPathRole:
        return tile.avatarPath;
    default:
        return {};
    }
}

QHash<int, QByteArray> GlobalSearchModel::roleNames() const
{
    return {{KindRole, "kind"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {ConversationIdRole, "conversationId"},
            {MessageIdRole, "messageId"},
            {UinRole, "uin"},
            {TypeIconRole, "typeIcon"},
            {TimeLabelRole, "timeLabel"},
            {UnreadCountRole, "unreadCount"},
            {PinnedRole, "pinned"},
            {OnlineRole, "online"},
            {PrivateNoteRole, "privateNote"},
            {AvatarKindRole, "avatarKind"},
            {AvatarPathRole, "avatarPath"}};
}
