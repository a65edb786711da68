/*
 * Drives the conversation page: it gathers messages, tasks, calls, voice events, names and
 * settings and turns them into one list of rows, newest first. start() loads these sources and
 * subscribes to the chat service's notices; a notice rereads its source, and a difference leads to
 * _redraw(), which rebuilds the list from the held state. Window reads pass through a gate so that
 * they do not overlap, while server pages and gap fills run beside them and ask for another read.
 * Waiting work runs in detached coroutines that hold the page by QPointer and check it before
 * touching members again.
 */
#include "ui/conversation/DialogScreenViewModel.h"


#include "chat/ChatService.h"
#include "chat/engines/RemoteDesktopEngine.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "platform/LocalFileOpener.h"
#include "settings/ConversationPinStore.h"
#include "settings/DataAndStorageSettingsStore.h"
#include "settings/StoragePaths.h"
#include "ui/conversation/ChatConversationSideSource.h"
#include "ui/conversation/ChatMessageMediaSource.h"
#include "ui/conversation/DialogErrorText.h"
#include "ui/conversation/ConversationTexts.h"
#include "ui/conversation/HistoryCards.h"
#include "ui/conversation/HistoryEntryBuilder.h"
#include "ui/conversation/HistoryViewport.h"
#include "ui/conversation/MessageRowBuilder.h"
#include "ui/conversation/OutboxMessageView.h"
#include "ui/home/ActiveCallValue.h"
#include "ui/home/CallAcceptance.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppNavigator.h"
#include "ui/widgets/AppAvatarKind.h"

using namespace std::chrono_literals;

namespace {

constexpr auto conversationReloadDelay = 80ms;
constexpr int callHistoryLimit = 100;
constexpr int replySearchPages = 24;

DialogScreenViewModel::SideSourceFactory &sideSourceFactory()
{
    // One factory serves every page and is read in start(), so setting it later leaves started
    // pages as they are. While it is empty, start() makes a ChatConversationSideSource.
    static DialogScreenViewModel::SideSourceFactory factory;
    return factory;
}

} // namespace

void DialogScreenViewModel::setSideSourceFactory(SideSourceFactory factory) { sideSourceFactory() = std::move(factory); }

DialogScreenViewModel::DialogScreenViewModel(QObject *parent) : QObject(parent) {}

// Members end the subscriptions and cancel the timers; detached steps still on their way find the
// page gone through their QPointer.
DialogScreenViewModel::~DialogScreenViewModel()
{
    // Searches waiting for an older page end with the page rather than never.
    for (Completer<bool> &waiter : std::exchange(_olderWaiters, {})) {
        waiter.complete(false);
    }
}

// Null without a chat object as well as when that object holds no service. Either can change
// during a wait, which is why _readWindow() asks again after one instead of keeping the pointer.
ChatService *DialogScreenViewModel::_service() const { return _chat ? _chat->chat().get() : nullptr; }

void DialogScreenViewModel::start()
{
    // A second call would subscribe to every notice twice and double each reload.
    if (_started) {
        return;
    }
    _started = true;
    // The window and the names copy the user's own UIN here, so it has to be set before start() is
    // called.
    _window = MessageWindow(_selfUin);
    _names.selfUin = _selfUin;
    _names.openerTitle = _title;
    _languageConnection = connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, [this] { _redraw(); });
    _settingsConnection = connect(&DataAndStorageSettingsStore::instance().notifier(), &ChangeNotifier::changed, this,
                                  [this] { _redraw(); });
    startDetached(_refreshContactNames(), QStringLiteral("conversation.contacts"));
    startDetached(_loadConversation(), QStringLiteral("conversation.load"));
    _scheduleMessageReload();
    ChatService *chat = _service();
    // Without a service the loads above find nothing to read, and the page is drawn from what it
    // already holds.
    if (!chat) {
        _redraw();
        return;
    }
    // The side source has to exist before _refreshVoice() and _refreshCalls() below, which return
    // at once without it.
    _side = sideSourceFactory() ? sideSourceFactory()(_chat) : std::make_shared<ChatConversationSideSource>(_chat->chat());
    // A media source given from outside is used as it is. Otherwise the page owns one, and
    // _mediaSource merely points at it.
    if (!_mediaSource) {
        _ownMediaSource = std::make_unique<ChatMessageMediaSource>(_chat->chat());
        _mediaSource = _ownMediaSource.get();
        Q_EMIT inputsChanged();
    }
    _subscriptions.push_back(chat->onMessagesChanged().listen([this](const qint64 &id) {
        if (id == _conversationId) {
            _scheduleMessageReload();
        }
    }));
    _subscriptions.push_back(chat->onConversationsChanged().listen([this] { _scheduleConversationReload(); }));
    _refreshVoice();
    _subscriptions.push_back(chat->onGroupVoiceRoomsChanged().listen([this] { _refreshVoice(); }));
    _subscriptions.push_back(chat->onCallHistoryChanged().listen(
        [this] { startDetached(_refreshCalls(), QStringLiteral("conversation.calls")); }));
    _subscriptions.push_back(chat->onCallStateChanged().listen(
        [this](const std::optional<ActiveCallSession> &call) { _handleCall(call); }));
    // The snapshot is taken beside the subscription so that a session already running shows
    // without waiting for its next state change. The connection state below is handled the same
    // way.
    _desktop = chat->remoteDesktopService().currentSnapshot();
    _subscriptions.push_back(
        chat->remoteDesktopService().onStateChanged().subscribe([this](const std::optional<RdSessionSnapshot> &session) {
            _desktop = session;
            Q_EMIT changed();
        }));
    _connection = chat->connectionState();
    _subscriptions.push_back(chat->onConnectionStateChanged().listen([this](const ChatConnectionState &state) {
        _connection = state;
        Q_EMIT changed();
    }));
    _subscriptions.push_back(chat->onPrivateContactNotesChanged().listen([this] { _redraw(); }));
    // Contact names are reread at once, while the member list goes through its gate, which may put
    // the read off.
    _subscriptions.push_back(chat->onContactsChanged().listen([this] {
        startDetached(_refreshContactNames(), QStringLiteral("conversation.contacts"));
        _requestMembers(false);
        _redraw();
    }));
    // The redraw fetches the new pinned ids; _primeReferences() then loads pinned messages that
    // the window does not hold, so that the banner can show their text.
    _pinConnection = connect(&ConversationPinStore::instance().notifier(), &ChangeNotifier::changed, this, [this] {
        _redraw();
        _primeReferences();
    });
    startDetached(_refreshCalls(), QStringLiteral("conversation.calls"));
}

// ---- the message window ----

void DialogScreenViewModel::_scheduleMessageReload()
{
    // When the gate refuses, nothing starts here. A pending request is picked up by
    // _finishReload() when the running read ends, or by reportViewport() once the reader is back
    // at the newest end.
    if (_reloads.request()) {
        startDetached(_loadMessages(), QStringLiteral("conversation.reload"));
    }
}

// Runs while the gate counts it as running; a reload asked for meanwhile follows it. Only the
// store is read: the newest server page (_fetchNewestOnce) and a gap among the rows (_fillGap) come
// beside the reloads, so that nothing stored waits for the server.
QCoro::Task<> DialogScreenViewModel::_loadMessages()
{
    QPointer self(this);
    WindowRead read;
    try {
        read = co_await _readWindow();
    } catch (...) {
        // The gate has to be released after a failure too, or it would go on counting a read that
        // has ended and later reloads would never start.
        if (self) {
            _finishReload();
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    _applyRead(std::move(read));
    // The service is tested first so that the flag is not used up without one. The flag is set
    // before the fetch begins, because the fetch asks for a reload that comes through here again
    // and would otherwise fetch without end.
    if (_service() && !std::exchange(_historyFetched, true)) {
        startDetached(_fetchNewestOnce(), QStringLiteral("conversation.newest"));
    }
    startDetached(_revealInitialMessage(), QStringLiteral("conversation.reveal"));
    _finishReload();
}

void DialogScreenViewModel::_finishReload()
{
    // finish() tells whether a reload was asked for during the one that just ended; the next read
    // then starts directly, without another request to the gate.
    if (_reloads.finish()) {
        startDetached(_loadMessages(), QStringLiteral("conversation.reload"));
    }
}

// The reload that follows reads what the page stored.
QCoro::Task<> DialogScreenViewModel::_fetchNewestOnce()
{
    QPointer self(this);
    try {
        co_await _service()->fetchHistory(_conversationId);
    } catch (...) {
        // Offline or refused: the stored messages already show.
        co_return;
    }
    if (self) {
        _scheduleMessageReload();
    }
}

// Callers check the page after the wait: a read cut short by a closed page is dropped there.
QCoro::Task<DialogScreenViewModel::WindowRead> DialogScreenViewModel::_readWindow()
{
    // The messages are read first because the bounds of the gap search come from them. A missing
    // service gives an empty result rather than an error.
    WindowRead read;
    QPointer self(this);
    const qint64 conversation = _conversationId;
    ChatService *chat = _service();
    if (!chat) {
        co_return read;
    }
    read.messages = co_await chat->getMessages(conversation, _window.readCount());
    if (!self || !(chat = _service())) {
        co_return read;
    }
    read.outbox = co_await chat->getPendingOutboxMessages(conversation);
    // It takes two messages to have a gap between them: with seqs 40 to 90 loaded, the search
    // below spans 41 to 89. The page and the service are checked again because either may have
    // gone during the wait.
    if (read.messages.size() < 2 || !self || !(chat = _service())) {
        co_return read;
    }
    // Only a gap between two loaded messages hides anything; one below the oldest is the far end,
    // which older pages reach.
    read.gap = co_await chat->getNewestHistoryGapWithin(conversation, read.messages.first().seq() + 1,
                                                        read.messages.last().seq() - 1);
    co_return read;
}

// The stretch comes from the server while the stored rows show; each page it stores announces a
// change, so the filled rows take the loading row's place as they come, and the reload at the end
// takes the row away whatever the outcome.
QCoro::Task<> DialogScreenViewModel::_fillGap()
{
    QPointer self(this);
    try {
        if (ChatService *chat = _service()) {
            co_await chat->getMessagesFillingGaps(_conversationId, _window.readCount());
        }
    } catch (...) {
        // The stored rows stay; the chat service's background fill closes the gap later.
    }
    if (!self) {
        co_return;
    }
    // The gate of the fill is told first, so that the read requested next no longer finds a fill
    // under way.
    _gapFill.finished();
    _scheduleMessageReload();
}

void DialogScreenViewModel::_applyRead(WindowRead read)
{
    ChatService *chat = _service();
    // found() answers two questions at once: whether the loading row is shown, and whether a fill
    // has to start now. A gap met while a fill is running can thus keep its row without starting a
    // second fill.
    const auto gap = _gapFill.found(read.gap, chat && chat->connectionState() == ChatConnectionState::connected);
    const bool gapRowChanged = gap.shown != _fillingGap;
    _fillingGap = gap.shown;
    // apply() stands left of the || because it must run in every case; the other way round, a
    // changed loading row would skip it and lose the messages just read. The loading row counts by
    // itself, since it can come or go while the messages stay the same.
    if (_window.apply(std::move(read.messages), std::move(read.outbox)) != MessageWindow::Change::none || gapRowChanged) {
        _redraw();
    }
    if (gap.start) {
        startDetached(_fillGap(), QStringLiteral("conversation.fillGap"));
    }
    // Messages that have left the window also leave the selection, so no action can work on a row
    // that is gone.
    _selected = _window.keepLoaded(_selected);
    _primeReferences();
    _markReadIfVisible();
    startDetached(_refreshTranscripts(), QStringLiteral("conversation.transcripts"));
}

// A transcription announces a change of the conversation's messages, so every reload reads the
// transcripts again; a read that fails shows no card.
QCoro::Task<> DialogScreenViewModel::_refreshTranscripts()
{
    QList<qint64> ids;
    for (const auto &message : _window.messages()) {
        // Type 2 is what _openAttachment() treats as video. A message without a media reference
        // has nothing to transcribe and is passed over.
        if ((message.contentType() == 2 || message.contentType() == 4) && message.mediaRef()) {
            ids.append(message.messageId());
        }
    }
    // With no candidates but transcripts still held, the work goes on, so that the empty result
    // replaces the old cards.
    if (ids.isEmpty() && _transcripts.isEmpty()) {
        co_return;
    }
    QPointer self(this);
    QHash<qint64, LocalMessageTranscript> found;
    for (const qint64 id : ids) {
        // Each id is a wait of its own, so the service and the page are checked anew before every
        // read. A failure leaves out just that message and the loop continues.
        ChatService *chat = _service();
        if (!self || !chat) {
            co_return;
        }
        try {
            if (auto transcript = co_await chat->getMessageTranscript(id)) {
                found.insert(id, std::move(*transcript));
            }
        } catch (...) {
        }
    }
    // This runs after every reload, so an equal result must not rebuild the rows.
    if (self && found != _transcripts) {
        _transcripts = std::move(found);
        _redraw();
    }
}

QCoro::Task<> DialogScreenViewModel::_loadOlder()
{
    // A second caller waits for the page already on its way instead of fetching the same one
    // again. It wakes when that load ends or when the page is destroyed, and ignores the value it
    // gets; callers look at the window themselves afterwards.
    if (_loadingOlder) {
        Completer<bool> done;
        _olderWaiters.append(done);
        co_await done;
        co_return;
    }
    ChatService *chat = _service();
    // Paging starts from the oldest loaded seq, so an empty window has nothing to page back from.
    const auto boundary = _window.oldestSeq();
    if (!chat || !boundary) {
        co_return;
    }
    QPointer self(this);
    _loadingOlder = true;
    try {
        try {
            // The server is asked before the store so that the read below finds what this page
            // stored. With 120 as the oldest seq, both ask for messages before 120. Once the
            // server reports no more, later calls skip it and read the store alone.
            if (_hasMoreHistory) {
                const HistoryPageOptions page{.beforeSeq = *boundary};
                const HistoryResult result = co_await chat->fetchHistory(_conversationId, page);
                if (self && !result.hasMore) {
                    _hasMoreHistory = false;
                }
            }
        } catch (...) {
            // The server is out of reach: what is stored before the boundary still shows.
        }
        if (self && _service()) {
            const auto page = co_await _service()->getMessagesFillingGaps(_conversationId, MessageWindow::pageSize,
                                                                          {.beforeSeq = *boundary});
            // The page may close during the read, in which case the window must not be touched.
            // Zero means that the store brought nothing the window lacked, which is remembered in
            // _storeHasOlder.
            const int added = self ? _window.prependOlder(page) : 0;
            if (self) {
                _storeHasOlder = added > 0;
            }
            if (added > 0) {
                _selected = _window.keepLoaded(_selected);
                _redraw();
                _primeReferences();
            }
        }
    } catch (...) {
        // The window stays as it was; the next scroll to the top tries again.
    }
    if (!self) {
        co_return;
    }
    // The flag is cleared before the waiters wake, so that one of them can start the next page
    // straight away instead of queueing behind a load that is over.
    _loadingOlder = false;
    // The list is swapped out before it is walked: a woken waiter may call _loadOlder() again and
    // add to the member, which must not be the list being iterated.
    for (auto &waiter : std::exchange(_olderWaiters, {})) {
        waiter.complete(true);
    }
}

void DialogScreenViewModel::_primeReferences()
{
    ChatService *chat = _service();
    if (!chat) {
        return;
    }
    // The window names the messages it refers to but does not hold, the pinned ones included.
    // _resolving keeps each id to one read at a time; the id is entered before the coroutine
    // starts, because that coroutine is what removes it.
    for (const qint64 id : _window.missingReferences(chat->pinnedMessageIdsForConversation(_conversationId))) {
        if (!_resolving.contains(id)) {
            _resolving.insert(id);
            startDetached(_resolve(id), QStringLiteral("conversation.resolve"));
        }
    }
}

QCoro::Task<> DialogScreenViewModel::_resolve(qint64 messageId)
{
    QPointer self(this);
    std::optional<LocalMessage> found;
    try {
        found = co_await _service()->getMessageById(messageId);
    } catch (...) {
        // Stays unresolved: its reply header says so.
    }
    if (!self) {
        co_return;
    }
    // The id is released whether or not the message was found, so that a later call may look for
    // it again.
    _resolving.remove(messageId);
    if (found) {
        _window.remember(*found);
        _redraw();
    }
}

// Looks in the window first, then in the store by id, and at last pages backwards until the
// message turns up, nothing older may exist or the page limit is reached. Empty means not found; a
// failed store read is thrown to the caller, unlike in _resolve().
QCoro::Task<std::optional<LocalMessage>> DialogScreenViewModel::_ensureVisible(qint64 messageId)
{
    if (const auto held = _window.resolve(messageId)) {
        co_return held;
    }
    if (!_service()) {
        co_return std::nullopt;
    }
    QPointer self(this);
    // When another read of this id is already under way, this call goes straight to the paging
    // loop, whose first step looks for what that read may have brought.
    if (!_resolving.contains(messageId)) {
        _resolving.insert(messageId);
        std::optional<LocalMessage> found;
        try {
            found = co_await _service()->getMessageById(messageId);
        } catch (...) {
            if (self) {
                _resolving.remove(messageId);
            }
            throw;
        }
        if (!self) {
            co_return std::nullopt;
        }
        _resolving.remove(messageId);
        if (found) {
            _window.remember(*found);
            _redraw();
        }
    }
    // The page is part of the condition because _loadOlder() also returns when the page has
    // closed. After the 24th load the window is searched once more, and only then does the limit
    // end the search.
    for (int pages = 0; self; ++pages) {
        if (const auto held = _window.resolve(messageId)) {
            co_return held;
        }
        if (!_mayHaveOlder() || pages >= replySearchPages) {
            co_return std::nullopt;
        }
        co_await _loadOlder();
    }
    co_return std::nullopt;
}

// ---- the conversation row and the side data ----

void DialogScreenViewModel::_scheduleConversationReload()
{
    QPointer self(this);
    // Storing the new timer replaces the waiting one, so a burst of notices leads to a single
    // load, 80 ms after the last of them.
    _conversationTimer = Clock::instance().schedule(conversationReloadDelay, [self] {
        if (self) {
            startDetached(self->_loadConversation(), QStringLiteral("conversation.load"));
        }
    });
}

QCoro::Task<> DialogScreenViewModel::_loadConversation()
{
    ChatService *chat = _service();
    if (!chat) {
        co_return;
    }
    QPointer self(this);
    const auto row = co_await chat->getConversation(_conversationId);
    if (!self) {
        co_return;
    }
    std::optional<int> role;
    if (row) {
        role = row->type() == LocalConversation::typeGroup ? row->groupRole() : row->channelRole();
    }
    QHash<qint64, QString> avatars;
    // The pictures are keyed by conversation id for the headers of forwarded messages.
    // Conversations without a picture are left out, so a missing key and an empty path need no
    // separate handling.
    try {
        for (const LocalConversation &other : co_await chat->getConversations()) {
            if (const QString path = other.avatarPath().value_or(QString()); !path.isEmpty()) {
                avatars.insert(other.conversationId(), path);
            }
        }
    } catch (...) {
        // Forwards then show their source's kind of picture instead.
    }
    if (!self) {
        co_return;
    }
    // The comparison has to come before the three assignments below; a notice that changed nothing
    // here then draws nothing.
    const bool differs =
        _names.conversation != row || _memberRole != role || _names.conversationAvatars != avatars;
    _names.conversation = row;
    _names.conversationAvatars = std::move(avatars);
    _memberRole = role;
    // A missing row closes the page only if the row was seen before. A page opened ahead of its
    // conversation being stored therefore stays open and fills in with a later notice.
    const bool removed = !row && _conversationSeen;
    if (row) {
        _conversationSeen = true;
    }
    if (differs) {
        _redraw();
    }
    if (removed) {
        Q_EMIT closeRequested();
        co_return;
    }
    if (!row) {
        co_return;
    }
    // This must follow the assignment of _names.conversation, since _requestMembers() returns
    // unless that row is a group or a channel. Later member reads are prompted by contact changes.
    if (!std::exchange(_membersRequested, true)) {
        _requestMembers(true);
    }
    // This method runs again after each conversation notice; the flag keeps the refresh to one for
    // the life of the page. A conversation with oneself has no other side whose keys could change.
    if (!_securityRefreshed && row->type() != LocalConversation::typeGroup && row->type() != LocalConversation::typeTask &&
        row->peerUin() && *row->peerUin() != _selfUin) {
        _securityRefreshed = true;
        startDetached(chat->refreshConversationSecurity(_conversationId), QStringLiteral("conversation.security"));
    }
    // Every conversation notice rereads the tasks (a local read): a task another member changes
    // reaches the store by its push, and its card follows as the task list does.
    co_await _refreshTasks();
}

QCoro::Task<> DialogScreenViewModel::_refreshContactNames()
{
    ChatService *chat = _service();
    if (!chat) {
        co_return;
    }
    QPointer self(this);
    QList<LocalContact> contacts;
    try {
        contacts = co_await chat->getContacts();
    } catch (...) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    QHash<QString, QString> names;
    for (const auto &contact : contacts) {
        const QString name = contact.displayName().trimmed();
        // A name made of blanks counts as missing and is replaced by the labelled UIN, so each
        // contact gets an entry that can be shown.
        names.insert(contact.uin(), name.isEmpty() ? ConversationTexts::uinLabel(contact.uin()) : name);
    }
    if (names != _names.contactNames) {
        _names.contactNames = std::move(names);
        _redraw();
    }
}

void DialogScreenViewModel::setSelection(QSet<qint64> ids)
{
    // Ids that are not loaded are dropped before the comparison, so a request that differs only by
    // such ids causes no redraw.
    ids = _window.keepLoaded(ids);
    if (ids != _selected) {
        _selected = std::move(ids);
        _redraw();
    }
}

void DialogScreenViewModel::refreshTaskSummary() { startDetached(_refreshTasks(), QStringLiteral("conversation.tasks")); }

QCoro::Task<> DialogScreenViewModel::_refreshTasks()
{
    ChatService *chat = _service();
    if (!chat || !_names.conversation) {
        co_return;
    }
    const auto &row = *_names.conversation;
    // Tasks are listed under their parent: the page of task 70 in group 12 asks for the tasks of
    // 12, just as the page of group 12 does. A task without a parent has no list to read. This is
    // settled before the wait, because `row` refers into _names, which a reload may replace
    // meanwhile.
    const std::optional<qint64> family =
        row.type() == LocalConversation::typeTask ? row.parentConversationId() : std::optional<qint64>(_conversationId);
    if (!family) {
        co_return;
    }
    QPointer self(this);
    auto tasks = co_await chat->getTaskConversations(*family);
    if (self && tasks != _tasks) {
        _tasks = std::move(tasks);
        _redraw();
    }
}

QCoro::Task<> DialogScreenViewModel::_refreshCalls()
{
    if (!_side) {
        co_return;
    }
    QPointer self(this);
    // The limit applies before the filter below: of the 100 entries returned, only those of this
    // conversation are kept, which may be few or none.
    const auto entries = co_await _side->callHistory(callHistoryLimit);
    if (!self) {
        co_return;
    }
    QList<LocalCallHistoryEntry> mine;
    for (const auto &entry : entries) {
        if (entry.conversationId() == _conversationId) {
            mine.append(entry);
        }
    }
    // The entries are put in order from oldest to newest. The stable sort keeps calls with equal
    // times in the order they came, so that repeated reads compare equal and draw nothing.
    std::stable_sort(mine.begin(), mine.end(), [](const auto &a, const auto &b) { return a.updatedAtMs() < b.updatedAtMs(); });
    if (mine != _calls) {
        _calls = std::move(mine);
        _redraw();
    }
}

void DialogScreenViewModel::_refreshVoice()
{
    if (!_side) {
        return;
    }
    auto room = _side->liveVoiceRoom(_conversationId);
    auto events = _side->voiceHistory(_conversationId);
    // The notice does not say which conversation it concerns, so comparing with the held values
    // keeps changes in other rooms from redrawing this page.
    if (room != _liveRoom || events != _voiceEvents) {
        _liveRoom = std::move(room);
        _voiceEvents = std::move(events);
        _redraw();
    }
}

void DialogScreenViewModel::_requestMembers(bool atOpen)
{
    if (!_side || !(_names.isGroup() || _names.isChannel())) {
        return;
    }
    const qint64 now = Clock::instance().nowMs();
    // Opening the page and a change of contacts ask the gate by different rules. A request that
    // may not run now leaves a due time in the gate, and the timer armed below comes back for it.
    if (atOpen ? _memberGate.open(now) : _memberGate.contactsChanged(now)) {
        startDetached(_readMembers(), QStringLiteral("conversation.members"));
        return;
    }
    _armMemberTimer(now);
}

void DialogScreenViewModel::_armMemberTimer(qint64 now)
{
    // One timer is enough, as it asks the gate again when it fires; a second request while it
    // waits arms nothing.
    const auto due = _memberGate.nextDueMs();
    if (!due || _memberTimer) {
        return;
    }
    QPointer self(this);
    // The delay is held at zero or above: due at 5000 with the clock at 4200 waits 800 ms, and
    // with the clock at 5200 it fires at once instead of asking for -200.
    _memberTimer = Clock::instance().schedule(std::chrono::milliseconds(std::max<qint64>(0, *due - now)), [self] {
        if (!self) {
            return;
        }
        // The timer is cleared before the read starts, because _readMembers() ends in
        // _armMemberTimer(), which arms nothing while a timer is held.
        self->_memberTimer.reset();
        if (self->_memberGate.pendingDue(Clock::instance().nowMs())) {
            startDetached(self->_readMembers(), QStringLiteral("conversation.members"));
        }
    });
}

QCoro::Task<> DialogScreenViewModel::_readMembers()
{
    QPointer self(this);
    // The row may have gone by the time a timer or a repeated read gets here; the kind then falls
    // back to group.
    const int kind = _names.conversation ? _names.conversation->type() : LocalConversation::typeGroup;
    QList<ConversationMember> members;
    bool read = false;
    try {
        members = co_await _side->members(_conversationId, kind);
        read = true;
    } catch (...) {
        // The held names and role stay.
    }
    if (!self) {
        co_return;
    }
    if (read) {
        QHash<QString, QString> names;
        std::optional<int> role;
        for (const auto &member : members) {
            names.insert(member.uin, member.displayName);
            // The first entry with the user's own UIN decides the role. If the list does not name
            // the user, the role becomes empty, and the cards are drawn without one.
            if (!role && member.uin == _selfUin) {
                role = member.role;
            }
        }
        if (names != _names.participantNames || role != _memberRole) {
            _names.participantNames = std::move(names);
            _memberRole = role;
            _redraw();
        }
    }
    // The gate is told about failed reads as well, or it would wait for one that has ended.
    // finished() says whether another read is wanted immediately; otherwise a later one gets its
    // timer.
    const qint64 now = Clock::instance().nowMs();
    if (_memberGate.finished(now)) {
        startDetached(_readMembers(), QStringLiteral("conversation.members"));
    } else {
        _armMemberTimer(now);
    }
}

void DialogScreenViewModel::_handleCall(const std::optional<ActiveCallSession> &call)
{
    // The shell alone opens the calls screen for an incoming call; the page shows it in its strip.
    _call = call;
    Q_EMIT changed();
}

// ---- viewport ----

void DialogScreenViewModel::reportViewport(double distanceFromNewest, double distanceFromOldest, int firstVisibleRow,
                                           int lastVisibleRow)
{
    // A negative distance means the view has no position to report; it is passed on as empty and
    // cannot trigger the loading of an older page below.
    const std::optional<double> distance = distanceFromNewest < 0 ? std::nullopt : std::optional<double>(distanceFromNewest);
    const bool stick = HistoryViewport::followsNewest(distance);
    _firstVisibleRow = firstVisibleRow;
    _lastVisibleRow = lastVisibleRow;
    const auto &rows = _rows.rows();
    const auto keyAt = [&rows](int row) { return row >= 0 && row < rows.size() ? rows.at(row).key : QString(); };
    // The visible range is also kept as keys, because row numbers shift when rows arrive at the
    // newest end: after one new message, what was row 3 is row 4. Numbers outside the list are
    // clamped, and an empty list gives empty keys.
    _firstVisibleKey = keyAt(std::max(0, firstVisibleRow));
    _lastVisibleKey = keyAt(std::min<int>(lastVisibleRow, int(rows.size()) - 1));
    if (stick != _stickToBottom) {
        _stickToBottom = stick;
        Q_EMIT changed();
    }
    // A reload that was left pending is taken up when the reader follows the newest end again. It
    // is dropped from the gate first, as the fresh request stands in for it.
    if (_stickToBottom && _reloads.pending() && !_reloads.running()) {
        _reloads.dropPending();
        _scheduleMessageReload();
    }
    // Scroll reports come in quick succession; without the _loadingOlder check each would add
    // another waiter to the load already running.
    if (distance && HistoryViewport::wantsOlderPage(distanceFromOldest) && !_loadingOlder && _mayHaveOlder()) {
        startDetached(_loadOlder(), QStringLiteral("conversation.older"));
    }
    _markReadIfVisible();
}

void DialogScreenViewModel::setWindowActive(bool active)
{
    _windowActive = active;
    // Nothing is marked while the window is inactive, so the rows on show are marked when it
    // becomes active again.
    _markReadIfVisible();
}

void DialogScreenViewModel::historyHeightChanged(double height)
{
    // A negative old height means that this is the first report, which is only stored. After a
    // later change that needs settling, a page following the newest end asks the view to go back
    // there.
    const double old = std::exchange(_historyHeight, height);
    if (old < 0 || !HistoryViewport::settleAfterResize(old, height)) {
        return;
    }
    if (_stickToBottom && !_window.isEmpty()) {
        Q_EMIT scrollToNewestRequested();
    }
}

void DialogScreenViewModel::_markReadIfVisible()
{
    ChatService *chat = _service();
    if (!chat || !_windowActive || _firstVisibleRow < 0) {
        return;
    }
    // Rows run newest first: the first loaded message at or after the lowest visible row is the
    // newest one the reader can see. Rows reported before they were drawn count by index; a
    // visible row that has gone since waits for the view's next report.
    const auto &rows = _rows.rows();
    // Keys are preferred because they survive inserted rows; row numbers serve only when one of
    // the keys is missing.
    const bool byKey = !_firstVisibleKey.isEmpty() && !_lastVisibleKey.isEmpty();
    const int first = byKey ? _rows.indexOfKey(_firstVisibleKey) : _firstVisibleRow;
    const int last = byKey ? _rows.indexOfKey(_lastVisibleKey) : std::min<int>(_lastVisibleRow, int(rows.size()) - 1);
    if (first < 0 || last < 0) {
        return;
    }
    // Only a message with a non-negative id can be marked; separators, cards and other rows are
    // passed over. The first such message ends the scan either way, as the rows after it are
    // older.
    for (int i = first; i <= last; ++i) {
        const HistoryRow &row = rows.at(i);
        if (row.kind != int(DialogHistoryEntryKind::message) || row.messageId < 0) {
            continue;
        }
        const auto message = _window.resolve(row.messageId);
        // The mark only moves forward: after seq 50 was marked, a visible 48 sends nothing and a
        // visible 53 marks 53. Before the first mark the comparison is with 0.
        if (!message || message->seq() <= _lastMarkedSeq.value_or(0)) {
            return;
        }
        _lastMarkedSeq = message->seq();
        chat->markRead(_conversationId, message->seq());
        return;
    }
}

void DialogScreenViewModel::jumpToLatest()
{
    if (!_stickToBottom) {
        // Following is switched on before the scroll and the reload, so that rows arriving
        // meanwhile are already treated as followed.
        _stickToBottom = true;
        Q_EMIT changed();
    }
    _reloads.dropPending();
    Q_EMIT scrollToNewestRequested();
    _scheduleMessageReload();
}

void DialogScreenViewModel::_highlight(qint64 messageId)
{
    _highlighted = messageId;
    QPointer self(this);
    _highlightTimer = Clock::instance().schedule(std::chrono::milliseconds(HistoryViewport::highlightMs), [self, messageId] {
        // The id is compared as well as the page, so that the timer of one message cannot clear
        // the highlight of another chosen since.
        if (self && self->_highlighted == messageId) {
            self->_highlighted.reset();
            self->_redraw();
        }
    });
    _redraw();
}

void DialogScreenViewModel::_scrollToMessage(qint64 messageId)
{
    // The highlight redraws the list, so it comes before the lookup: the row number sent to the
    // view then belongs to the list the view has.
    _highlight(messageId);
    // The key has to match the one DialogHistoryEntry::key() gives messages. A message that is
    // held only as a reference has no row, and then nothing scrolls.
    if (const int row = _rows.indexOfKey(QStringLiteral("msg-%1").arg(messageId)); row >= 0) {
        Q_EMIT scrollToRowRequested(row);
    }
}

QCoro::Task<> DialogScreenViewModel::_revealInitialMessage()
{
    // Each reload calls this, so the flags keep the search to one at a time and to one finished
    // search per page. An id of 0 means that the page was opened without a target, and an empty
    // window leaves the search to a later reload.
    if (_initialMessageId == 0 || _initialRevealed || _initialRevealing || _loadingOlder || _window.messages().isEmpty()) {
        co_return;
    }
    QPointer self(this);
    _initialRevealing = true;
    std::optional<LocalMessage> found;
    try {
        found = co_await _ensureVisible(_initialMessageId);
    } catch (...) {
        // After a failure only the running flag is taken back, so the next reload tries again. A
        // search that ends without finding the message counts as done and is not repeated.
        if (self) {
            _initialRevealing = false;
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    _initialRevealed = true;
    _initialRevealing = false;
    if (found) {
        // The reader came for this message: the page stops following the newest end.
        _stickToBottom = false;
        Q_EMIT changed();
        _scrollToMessage(_initialMessageId);
    }
}

void DialogScreenViewModel::openReplyTarget(qint64 messageId)
{
    QPointer self(this);
    // The page and the id are passed as parameters, not captured: parameters are copied into the
    // coroutine's frame, whereas captures would be lost with the temporary lambda at the first
    // wait.
    startDetached(
        [](QPointer<DialogScreenViewModel> page, qint64 id) -> QCoro::Task<> {
            const auto found = co_await page->_ensureVisible(id);
            if (!page) {
                co_return;
            }
            if (found) {
                page->_scrollToMessage(id);
            } else {
                Q_EMIT page->notice(ConversationTexts::originalUnavailable());
            }
        }(self, messageId),
        QStringLiteral("conversation.openReply"));
}

void DialogScreenViewModel::openReplyOf(qint64 messageId)
{
    if (const auto message = _window.resolve(messageId); message && message->replyTo()) {
        openReplyTarget(*message->replyTo());
    }
}

void DialogScreenViewModel::openAttachment(qint64 messageId)
{
    if (const auto message = _window.resolve(messageId)) {
        startDetached(_openAttachment(*message), QStringLiteral("conversation.openAttachment"));
    }
}

// The message is taken by value because the window may drop its own copy while the file is
// loading.
QCoro::Task<> DialogScreenViewModel::_openAttachment(LocalMessage message)
{
    const bool video = message.contentType() == 2;
    // Only type 2, video, and type 3 are opened from here; other types and messages without media
    // are ignored without a notice.
    if (!_mediaSource || !message.mediaRef() || !(video || message.contentType() == 3)) {
        co_return;
    }
    QPointer self(this);
    const QString ref = *message.mediaRef();
    try {
        // The stored file name, never the message text: a caption such as "invoice.pdf.exe" must
        // not decide what the system starts.
        const QString fallback = video ? QStringLiteral("video.mp4") : QStringLiteral("attachment");
        const auto entry = co_await _mediaSource->mediaEntry(ref);
        if (!self || !_mediaSource) {
            co_return;
        }
        // A missing entry and an entry without a file name both give the fallback, so a video
        // without a name is kept as "video.mp4".
        const QString name = StoragePaths::safePlatformFileName(entry ? entry->fileName().value_or(fallback) : fallback, fallback);
        QString path;
        if (video) {
            path = co_await _mediaSource->loadPlayableVideoFile(ref, name);
        } else {
            path = co_await _mediaSource->loadMediaFile(ref, name);
        }
        if (!self) {
            co_return;
        }
        // A file that fails this test is never handed to the system. The user is offered to save
        // it instead, with the warning that such files may run programs.
        if (!LocalFileOpener::isOpenable(path)) {
            Q_EMIT saveInsteadRequested(path, name, ConversationTexts::mayRunPrograms(), ConversationTexts::cancel(),
                                        ConversationTexts::save());
            co_return;
        }
        bool opened = true;
        // Only a FileSystemException leads to the offer to save. Other failures pass to the outer
        // handler and are shown as a notice.
        try {
            co_await LocalFileOpener::openLocalFile(path);
        } catch (const FileSystemException &) {
            // The system has no program for it, or the one it has failed: the file is here all the
            // same, and can be kept where the user likes.
            opened = false;
        }
        if (!opened && self) {
            Q_EMIT saveInsteadRequested(path, name, ConversationTexts::noApplication(), ConversationTexts::cancel(),
                                        ConversationTexts::saveAs());
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(DialogErrorText::describe(std::current_exception()));
        }
    }
}

void DialogScreenViewModel::openImage(qint64 messageId)
{
    const auto message = _window.resolve(messageId);
    // The viewer gets a local file path, so an image without a media reference, or a page without
    // a media source, has nothing to load.
    if (!message || !message->mediaRef() || !_mediaSource) {
        return;
    }
    QPointer self(this);
    startDetached(
        [](QPointer<DialogScreenViewModel> page, QPointer<MessageMediaSource> source, QString ref) -> QCoro::Task<> {
            try {
                const QString path = co_await source->loadImageFile(ref);
                if (page) {
                    Q_EMIT page->imageViewerRequested(path);
                }
            } catch (...) {
                if (page) {
                    Q_EMIT page->notice(DialogErrorText::describe(std::current_exception()));
                }
            }
        }(self, _mediaSource, *message->mediaRef()),
        QStringLiteral("conversation.openImage"));
}

// ---- header and banners ----

QString DialogScreenViewModel::headerTitle() const { return DialogTextHelpers::headerTitle(_names); }

int DialogScreenViewModel::headerAvatarKind() const
{
    const auto &row = _names.conversation;
    // Until the row has been read the header shows a person. Below, the first match wins, so group
    // and channel go before bot, and bot before saved messages.
    if (!row) {
        return AppAvatarKind::Person;
    }
    if (_names.isGroup()) {
        return AppAvatarKind::Group;
    }
    if (_names.isChannel()) {
        return AppAvatarKind::Channel;
    }
    if (row->isBot()) {
        return AppAvatarKind::Bot;
    }
    return _names.isSavedMessages() ? AppAvatarKind::SavedMessages : AppAvatarKind::Person;
}

QString DialogScreenViewModel::headerAvatarPath() const
{
    const auto &row = _names.conversation;
    if (!row || !_service()) {
        return {};
    }
    // Groups and channels carry their picture in the row, while a person's is looked up by UIN in
    // the side source. A conversation with oneself gives an empty path.
    if (_names.isGroup() || _names.isChannel()) {
        return row->avatarPath().value_or(QString());
    }
    const auto peer = _names.peerUin();
    if (peer && *peer != _selfUin && _side) {
        return _side->avatarPathForUin(*peer).value_or(QString());
    }
    return {};
}

bool DialogScreenViewModel::headerOnline() const
{
    ChatService *chat = _service();
    const auto peer = _names.peerUin();
    if (!chat || !_names.conversation || _names.isGroup() || _names.isChannel() || !peer || *peer == _selfUin) {
        return false;
    }
    // Presence that is not known counts as offline.
    const auto presence = chat->presenceForUin(*peer);
    return presence && presence->isOnline;
}

bool DialogScreenViewModel::remoteDesktopShown() const
{
    const auto peer = _names.peerUin();
    return _names.conversation && !_names.isGroup() && !_names.isChannel() && peer && *peer != _selfUin;
}

QString DialogScreenViewModel::keyChangedText() const
{
    return _names.conversation && _names.conversation->e2eKeyChanged() ? ConversationTexts::keysChanged() : QString();
}

std::optional<LocalMessage> DialogScreenViewModel::_latestPinned() const
{
    // The first pinned message that can be resolved stands for all of them. Ids whose messages are
    // still being fetched are passed over until _resolve() brings them.
    for (const qint64 id : _pinnedIds) {
        if (auto found = _window.resolve(id)) {
            return found;
        }
    }
    return std::nullopt;
}

QString DialogScreenViewModel::pinnedCountText() const { return ConversationTexts::pinnedCount(int(_pinnedIds.size())); }

QString DialogScreenViewModel::pinnedLine() const
{
    if (const auto shown = _latestPinned()) {
        return DialogTextHelpers::displayNameForMessage(_names, *shown) + QStringLiteral(": ") +
               DialogTextHelpers::messageSnippet(*shown);
    }
    // No pins give an empty line. Pins of which none can be resolved still give one, built from
    // the first id: for 815 it starts with "#815: " and goes on to say that the original is
    // unavailable.
    if (_pinnedIds.isEmpty()) {
        return {};
    }
    return QStringLiteral("#%1: ").arg(_pinnedIds.first()) + ConversationTexts::originalUnavailable();
}

void DialogScreenViewModel::openPinnedMessage()
{
    if (const auto shown = _latestPinned()) {
        openReplyTarget(shown->messageId());
    }
}

void DialogScreenViewModel::unpinShownMessage()
{
    ChatService *chat = _service();
    const auto shown = _latestPinned();
    if (!chat || !shown) {
        return;
    }
    QPointer self(this);
    startDetached(
        [](QPointer<DialogScreenViewModel> page, ChatService *service, qint64 conversationId, qint64 id) -> QCoro::Task<> {
            // The pin is looked up when the action runs, and the action reverses what it finds: a
            // message whose pin has gone meanwhile is pinned again. The notice follows what was
            // done, not what the banner showed.
            const bool pinned = service->isMessagePinned(conversationId, id);
            if (pinned) {
                co_await service->unpinMessage(conversationId, id);
            } else {
                co_await service->pinMessage(conversationId, id);
            }
            if (page) {
                Q_EMIT page->notice(pinned ? ConversationTexts::messageUnpinned() : ConversationTexts::messagePinned());
            }
        }(self, chat, _conversationId, shown->messageId()),
        QStringLiteral("conversation.pin"));
}

QString DialogScreenViewModel::jumpBadge() const
{
    return HistoryViewport::unreadLabel(_names.conversation ? _names.conversation->unreadCount() : 0);
}

QString DialogScreenViewModel::remoteDesktopTooltip() const { return ConversationTexts::remoteDesktop(); }
QString DialogScreenViewModel::unpinTooltip() const { return ConversationTexts::unpinMessage(); }

void DialogScreenViewModel::openHeaderCard()
{
    if (!_service() || !_names.conversation) {
        return;
    }
    const QVariantMap properties{{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                 {QStringLiteral("conversationId"), _conversationId},
                                 {QStringLiteral("selfUin"), _selfUin},
                                 {QStringLiteral("title"), headerTitle()}};
    // Groups and channels open their information screen and a person opens a profile. A
    // conversation with oneself matches neither branch and opens nothing.
    if (_names.isGroup() || _names.isChannel()) {
        auto withKind = properties;
        withKind.insert(QStringLiteral("kind"), _names.conversation->type());
        AppNavigator::instance().open(QStringLiteral("ConversationInfoScreen"), withKind);
    } else if (const auto peer = _names.peerUin(); peer && *peer != _selfUin) {
        auto withPeer = properties;
        withPeer.insert(QStringLiteral("uin"), *peer);
        AppNavigator::instance().open(QStringLiteral("UserProfileScreen"), withPeer);
    }
}

void DialogScreenViewModel::openSender(qint64 messageId)
{
    if (const auto message = _window.resolve(messageId)) {
        _openProfile(message->senderUin(), DialogTextHelpers::displayNameForMessage(_names, *message));
    }
}

void DialogScreenViewModel::openForwardAuthor(qint64 messageId)
{
    const auto message = _window.resolve(messageId);
    const auto header = message ? MessageRowBuilder::forwardHeader(*message, _names) : std::nullopt;
    const auto author = message ? MessageRowBuilder::forwardHeaderUin(*message, _names) : std::nullopt;
    // Both parts are needed, the title for the screen and the UIN to load. A forward that lacks
    // either opens nothing.
    if (header && author) {
        _openProfile(*author, header->authorLabelText());
    }
}

void DialogScreenViewModel::openForwardSource(qint64 messageId)
{
    const auto message = _window.resolve(messageId);
    if (!_service() || !message || !message->forwardSourceConversationId()) {
        return;
    }
    // An absent type becomes -1, which is neither group nor channel, so a forward of unknown or
    // private origin opens nothing.
    const int kind = message->forwardSourceConversationType().value_or(-1);
    if (kind != LocalConversation::typeGroup && kind != LocalConversation::typeChannel) {
        return;
    }
    AppNavigator::instance().open(
        QStringLiteral("ConversationInfoScreen"),
        {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
         {QStringLiteral("conversationId"), *message->forwardSourceConversationId()},
         {QStringLiteral("kind"), kind},
         {QStringLiteral("selfUin"), _selfUin},
         {QStringLiteral("title"), message->forwardSourceConversationTitle().value_or(QString()).trimmed()}});
}

void DialogScreenViewModel::_openProfile(const QString &uin, const QString &title)
{
    // A UIN of "0" is treated like an empty one, as no user to show, and the user's own UIN opens
    // no profile either.
    if (!_service() || uin.isEmpty() || uin == QStringLiteral("0") || uin == _selfUin) {
        return;
    }
    AppNavigator::instance().open(QStringLiteral("UserProfileScreen"),
                                  {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                   {QStringLiteral("uin"), uin},
                                   {QStringLiteral("selfUin"), _selfUin},
                                   {QStringLiteral("title"), title}});
}

void DialogScreenViewModel::openCallsScreen()
{
    if (_chat) {
        AppNavigator::instance().open(AppNavigator::callsScreen, {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())}});
    }
}

QVariant DialogScreenViewModel::currentCall() const
{
    return _call ? QVariant::fromValue(*_call) : QVariant();
}

QVariant DialogScreenViewModel::currentDesktop() const
{
    return _desktop ? QVariant::fromValue(*_desktop) : QVariant();
}

void DialogScreenViewModel::openRemoteDesktopViewer()
{
    if (_chat) {
        AppNavigator::instance().open(QStringLiteral("RemoteDesktopViewerScreen"),
                                      {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())}});
    }
}

void DialogScreenViewModel::startRemoteDesktop()
{
    ChatService *chat = _service();
    if (!chat || !_names.conversation || _names.isGroup() || _names.isChannel()) {
        return;
    }
    const std::optional<ActiveCallSession> call = chat->activeCall();
    // A session that was rejected, ended or missed no longer counts. In any other state it blocks
    // a new one, and the user is taken to the screen of the session that exists.
    const bool over = !call || call->state == ActiveCallState::rejected || call->state == ActiveCallState::ended
                      || call->state == ActiveCallState::missed;
    if (!over) {
        if (call->mediaType == CallMediaType::remoteDesktop) {
            openRemoteDesktopViewer();
        } else {
            openCallsScreen();
        }
        return;
    }
    // The action captures the id and not the page, because it may outlast the page. The follow-up
    // receives the page as an argument and runs only if it is still there.
    _runChatAction(
        QStringLiteral("conversation.remoteDesktop"),
        [id = _conversationId](ChatService &service) -> QCoro::Task<> { co_await service.startRemoteDesktop(id); },
        [](DialogScreenViewModel &page) { page.openRemoteDesktopViewer(); });
}

void DialogScreenViewModel::openTask(const QString &taskId)
{
    for (const auto &task : _tasks) {
        // The view passes the id as text, so the comparison is made on text. A task that is not in
        // the held list, or that the user may not open, is ignored; one without a title opens
        // under its number, such as "#31".
        if (QString::number(task.conversationId()) == taskId && HistoryCards::canOpenTask(task, _names)) {
            const QString title = task.title().value_or(QString());
            AppNavigator::instance().open(QStringLiteral("DialogScreen"),
                                          {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                           {QStringLiteral("conversationId"), task.conversationId()},
                                           {QStringLiteral("title"), title.isEmpty() ? QStringLiteral("#") + taskId : title},
                                           {QStringLiteral("selfUin"), _selfUin}});
            return;
        }
    }
}

void DialogScreenViewModel::claimTask(const QString &taskId)
{
    ChatService *chat = _service();
    if (!chat) {
        return;
    }
    QPointer self(this);
    // Inside this coroutine `self` is the user's UIN as a number and `page` is the guarded
    // pointer, unlike the use of `self` elsewhere in the class.
    startDetached(
        [](QPointer<DialogScreenViewModel> page, ChatService *service, qint64 task, qint64 self) -> QCoro::Task<> {
            try {
                const UpdateTaskStatusOptions options{.assigneeUin = self};
                const auto claimed = co_await service->updateTaskStatus(task, 2, options);
                if (!page) {
                    co_return;
                }
                // The tasks are reread before openTask(), which searches the held list and would
                // otherwise judge the task by its state before the claim. The page is checked
                // again because this is another wait.
                co_await page->_refreshTasks();
                if (page && claimed && HistoryCards::canOpenTask(*claimed, page->_names)) {
                    page->openTask(QString::number(task));
                }
            } catch (...) {
                if (page) {
                    Q_EMIT page->notice(DialogErrorText::describe(std::current_exception()));
                }
            }
        }(self, chat, taskId.toLongLong(), _selfUin.toLongLong()),
        QStringLiteral("conversation.claimTask"));
}

void DialogScreenViewModel::openVoiceRoom()
{
    if (_chat) {
        AppNavigator::instance().open(QStringLiteral("GroupCallRoomScreen"),
                                      {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                       {QStringLiteral("conversationId"), _conversationId},
                                       {QStringLiteral("selfUin"), _selfUin}});
    }
}

void DialogScreenViewModel::joinVoiceRoom(const QString &roomId)
{
    // The room screen opens only once joining has succeeded; a failure stays on this page as a
    // notice.
    _runChatAction(
        QStringLiteral("conversation.joinRoom"),
        [roomId](ChatService &chat) -> QCoro::Task<> { co_await chat.joinGroupVoiceRoom(roomId); },
        [](DialogScreenViewModel &page) { page.openVoiceRoom(); });
}

void DialogScreenViewModel::endVoiceRoom(const QString &roomId)
{
    _runChatAction(QStringLiteral("conversation.endRoom"),
                   [roomId](ChatService &chat) -> QCoro::Task<> { co_await chat.endGroupVoiceRoom(roomId); });
}

void DialogScreenViewModel::acceptCall()
{
    if (_call) {
        // A remote desktop request the user turned down opens nothing.
        auto accepted = std::make_shared<bool>(false);
        // The action and the follow-up are separate closures, so the answer travels from one to
        // the other through the shared flag. The call is copied, since _handleCall() may replace
        // _call while the answer is awaited.
        _runChatAction(
            QStringLiteral("conversation.acceptCall"),
            [call = *_call, accepted](ChatService &chat) -> QCoro::Task<> {
                *accepted = co_await CallAcceptance::accept(chat, call);
            },
            [accepted](DialogScreenViewModel &page) {
                if (*accepted) {
                    page.openCallsScreen();
                }
            });
    }
}

void DialogScreenViewModel::rejectCall()
{
    if (_call) {
        // The call id is copied at once, because _call may hold another call, or none, by the time
        // the request runs.
        _runChatAction(QStringLiteral("conversation.rejectCall"),
                       [id = _call->callId](ChatService &chat) -> QCoro::Task<> { co_await chat.rejectCall(id); });
    }
}

void DialogScreenViewModel::hangupCall()
{
    if (_call) {
        _runChatAction(QStringLiteral("conversation.hangupCall"),
                       [id = _call->callId](ChatService &chat) -> QCoro::Task<> { co_await chat.hangupCall(id); });
    }
}

// The action's lambda lives in this coroutine's frame until the action is done; the service is
// held by its shared pointer, so a page closed meanwhile only skips the notice and `then`.
void DialogScreenViewModel::_runChatAction(const QString &label, ChatAction action,
                                           std::function<void(DialogScreenViewModel &)> then)
{
    // This check also covers the use of _chat below, as a service can only come from a chat object
    // that is there.
    if (!_service()) {
        return;
    }
    startDetached(
        [](QPointer<DialogScreenViewModel> page, std::shared_ptr<ChatService> service, ChatAction act,
           std::function<void(DialogScreenViewModel &)> after) -> QCoro::Task<> {
            try {
                co_await act(*service);
            } catch (...) {
                if (page) {
                    Q_EMIT page->notice(DialogErrorText::describe(std::current_exception()));
                }
                // Leaving here keeps the follow-up for successful actions; a failed one yields
                // just the notice.
                co_return;
            }
            if (page && after) {
                after(*page);
            }
        }(QPointer(this), _chat->chat(), std::move(action), std::move(then)),
        label);
}

// ---- redraw ----

void DialogScreenViewModel::_redraw()
{
    // The pinned ids are refreshed with every redraw, so the banner and the rows agree. Without a
    // service the last known ids stay.
    if (ChatService *chat = _service()) {
        _pinnedIds = chat->pinnedMessageIdsForConversation(_conversationId);
    }
    const auto &settings = DataAndStorageSettingsStore::instance().current();
    // The context points into members and its functions hold the bare service pointer. That works
    // because it is a local of this call and must not be kept beyond it.
    MessageRowContext rowContext{.names = &_names,
                                 .window = &_window,
                                 .selected = _selected,
                                 .highlighted = _highlighted,
                                 .autoDownloadPhotos = settings.autoDownloadPhotos,
                                 .linkPreviewsEnabled = settings.linkPreviewsEnabled};
    if (_side) {
        rowContext.avatarPathForUin = [side = _side](const QString &uin) { return side->avatarPathForUin(uin); };
    }
    if (ChatService *chat = _service()) {
        rowContext.hasPrivateNote = [chat](const QString &uin) { return chat->hasPrivateContactNoteForUin(uin); };
        rowContext.outboxRowFailed = [chat](const QString &clientMessageId) {
            return chat->hasOutboxMessageFailed(clientMessageId);
        };
    }
    const HistoryCardContext cardContext{.names = &_names,
                                         .now = Clock::instance().now(),
                                         .localeName = AppLocalizations::instance().localeName(),
                                         .liveRoomId = _liveRoom ? std::optional<QString>(_liveRoom->roomId) : std::nullopt,
                                         .memberRole = _memberRole};
    const auto entries = HistoryEntryBuilder::build({.liveRoom = _liveRoom,
                                                     .tasks = _tasks,
                                                     .calls = _calls,
                                                     .voiceEvents = _voiceEvents,
                                                     .messages = _window.messages(),
                                                     .outbox = _window.outboxViews(),
                                                     .fillingGap = _fillingGap});
    QList<HistoryRow> rows;
    rows.reserve(entries.size());
    QSet<QString> keys;
    // The builder's entries run from oldest to newest and are walked backwards, which puts the
    // newest at row 0. _markReadIfVisible() and the scrolling rely on that order.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        HistoryRow row{.key = entry->key(), .kind = int(entry->kind())};
        // A day may get a second separator after the last message; its row needs its own key.
        while (keys.contains(row.key)) {
            row.key += QLatin1Char('+');
        }
        // The walk starts at the newest end, so of two equal keys the newer row keeps the plain
        // one and the older gets the "+". Unique keys are needed because the visible range and the
        // scroll targets are looked up by key.
        keys.insert(row.key);
        if (entry->kind() == DialogHistoryEntryKind::message) {
            const auto &message = entry->as<LocalMessage>();
            row.messageId = message.messageId();
            row.outgoing = message.senderUin() == _selfUin;
            row.bubble = MessageRowBuilder::build(message, rowContext);
            if (MessageRowBuilder::showsTranscript(message, rowContext)) {
                // A message that can have a transcript but has none yet passes an empty value,
                // which leaves the choice of what to show to transcriptCard().
                const auto transcript = _transcripts.constFind(message.messageId());
                row.transcript = MessageRowBuilder::transcriptCard(
                    transcript == _transcripts.cend() ? std::nullopt : std::optional(*transcript));
            }
        } else {
            row.card = HistoryCards::card(*entry, cardContext);
        }
        rows.append(std::move(row));
    }
    // The rows are replaced before changed() is sent, so whoever reacts to the signal reads the
    // new list. As the whole list is rebuilt each time, the loaders compare their results with the
    // held state before they call this.
    _rows.update(std::move(rows));
    Q_EMIT changed();
}
