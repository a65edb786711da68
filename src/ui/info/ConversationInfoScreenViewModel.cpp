/*
 * Backs the info page of a group or channel: it loads the stored conversation, recent messages and
 * members, derives titles, tiles and action rows from them, and carries out the user's actions.
 * `start` subscribes to the chat service and asks for the first load; later changes go through
 * `_requestReload`, which remembers whether members are wanted until `_reloadOnce` takes that flag
 * and runs `_load`. Actions that change something on the server run as detached coroutines, use a
 * QPointer to tell before signalling whether the view model still exists, and report a failure as
 * a notice.
 */
#include "ui/info/ConversationInfoScreenViewModel.h"

#include "chat/ChatService.h"
#include "chat/MessageContentType.h"
#include "platform/AsyncTask.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "ui/chatlist/ChatListTexts.h"
#include "ui/info/ConversationNotificationSettingsScreenViewModel.h"
#include "ui/info/InfoTexts.h"
#include "ui/info/InviteCandidates.h"
#include "ui/info/MemberActions.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/shell/AppNavigator.h"
#include "ui/widgets/ImagePicker.h"

#include <QFile>

#include <QSet>

namespace {

// The message limit of one load. The tiles count what that read returns, so for a longer history
// they are not totals.
constexpr int historyCount = 300;

QVariantMap tile(const QString &icon, const QString &label, int value)
{
    return {{QStringLiteral("icon"), icon}, {QStringLiteral("label"), label}, {QStringLiteral("value"), QString::number(value)}};
}

QVariantMap action(const char *name, const QString &icon, const QString &label)
{
    return {{QStringLiteral("action"), QString::fromLatin1(name)}, {QStringLiteral("icon"), icon}, {QStringLiteral("label"), label}};
}

// The stored row's part that decides what the server lets the user see and do with members.
struct MemberStanding
{
    std::optional<int> groupRole;
    std::optional<int> channelRole;
    bool canSend = true;

    // Empty without a stored row, which lets `_load` tell "nothing was loaded before" from "the
    // standing changed".
    static std::optional<MemberStanding> of(const std::optional<LocalConversation> &conversation)
    {
        if (!conversation) {
            return std::nullopt;
        }
        return MemberStanding{conversation->groupRole(), conversation->channelRole(), conversation->canSendMessages()};
    }
    friend bool operator==(const MemberStanding &, const MemberStanding &) = default;
};

} // namespace

ConversationInfoScreenViewModel::ConversationInfoScreenViewModel(QObject *parent) : QObject(parent) {}

ConversationInfoScreenViewModel::~ConversationInfoScreenViewModel() = default;

// A borrowed pointer, null without a handle or while the handle has no service.
ChatService *ConversationInfoScreenViewModel::_service() const { return _chat ? _chat->chat().get() : nullptr; }
QString ConversationInfoScreenViewModel::_ownUin() const { return _chat ? _chat->uin() : QString(); }

// The stored row's type wins once it is loaded; until then, or when there is no row, the kind set
// from outside stands in.
int ConversationInfoScreenViewModel::_kind() const { return _conversation ? _conversation->type() : _openedKind; }

// The role is known only from the stored row, so without one the answer is no, even when the kind
// is known. A missing role counts as 0, and any role above 0 may manage.
bool ConversationInfoScreenViewModel::canManageMembers() const
{
    if (!_conversation) {
        return false;
    }
    const std::optional<int> role = isGroup() ? _conversation->groupRole() : isChannel() ? _conversation->channelRole() : std::nullopt;
    return role.value_or(0) > 0;
}

// Falls back from the stored title to the given one and then to the number, with blank text
// counting as missing: a stored title of spaces, no given title and id 42 show "#42".
QString ConversationInfoScreenViewModel::title() const
{
    const QString stored = _conversation ? _conversation->title().value_or(QString()).trimmed() : QString();
    if (!stored.isEmpty()) {
        return stored;
    }
    const QString given = _fallbackTitle.trimmed();
    return given.isEmpty() ? QStringLiteral("#") + QString::number(_conversationId) : given;
}

QString ConversationInfoScreenViewModel::membersTitle() const
{
    return isChannel() ? InfoTexts::subscribers() : InfoTexts::participants();
}

QString ConversationInfoScreenViewModel::headerSubtitle() const
{
    // Counts the loaded list, so it shows 0 until the first member load is done and after one that
    // failed.
    return QString::number(_members.size()) + QStringLiteral(" · ") + membersTitle();
}

QString ConversationInfoScreenViewModel::avatarPath() const
{
    ChatService *chat = _service();
    return chat && _conversation ? chat->avatarPathForConversation(_conversation).value_or(QString()) : QString();
}

// Depends on role and kind, so the list changes with the stored row. A channel subscriber with
// role 0 gets three actions (search, notifications, more); a group member with a role above 0 gets
// all eight.
QVariantList ConversationInfoScreenViewModel::quickActions() const
{
    const bool channel = isChannel();
    QVariantList actions{action("search", QStringLiteral("\ue8b6"), InfoTexts::search()),
                         action("notifications", QStringLiteral("\ue7f4"), InfoTexts::notifications())};
    if (canManageMembers()) {
        actions.append(action("invite", QStringLiteral("\ue7fe"), channel ? InfoTexts::addSubscribers() : InfoTexts::addParticipants()));
        actions.append(action("changePhoto", QStringLiteral("\ue412"), InfoTexts::changePhoto()));
        actions.append(action("manageMembers", QStringLiteral("\ue7ef"),
                              channel ? InfoTexts::manageSubscribers() : InfoTexts::manageParticipants()));
    }
    if (!channel) {
        actions.append(action("groupCall", QStringLiteral("\ue0b0"), InfoTexts::groupCall()));
        actions.append(action("tasks", QStringLiteral("\ue85d"), InfoTexts::tasks()));
    }
    actions.append(action("more", QStringLiteral("\ue5d3"), InfoTexts::more()));
    return actions;
}

QVariantList ConversationInfoScreenViewModel::counterTiles() const
{
    return {tile(QStringLiteral("\ue0c9"), InfoTexts::messages(), _counters.messages),
            tile(QStringLiteral("\ue3f4"), InfoTexts::media(), _counters.media),
            tile(QStringLiteral("\ue24d"), InfoTexts::files(), _counters.files),
            tile(QStringLiteral("\ue405"), InfoTexts::music(), _counters.music),
            tile(QStringLiteral("\ue029"), InfoTexts::voice(), _counters.voice),
            tile(QStringLiteral("\ue157"), InfoTexts::links(), _counters.links),
            tile(QStringLiteral("\ue908"), InfoTexts::gifs(), _counters.gifs)};
}

QVariantList ConversationInfoScreenViewModel::memberRows() const
{
    ChatService *chat = _service();
    QVariantList rows;
    for (const GroupMember &member : _members) {
        // Sent as text because a QML number is a double, which keeps integers exact only up to
        // 2^53.
        const QString uin = QString::number(member.uin);
        rows.append(QVariantMap{
            {QStringLiteral("uin"), uin},
            {QStringLiteral("name"), member.displayName},
            {QStringLiteral("subtitle"), MemberActions::subtitle(member, isChannel())},
            {QStringLiteral("avatarPath"), chat ? chat->avatarPathForUin(uin, member.avatarRef).value_or(QString()) : QString()},
        });
    }
    return rows;
}

// Read from the store at each call and not cached; `start` ties the store's notifier to `changed`,
// which makes the page read it again.
QString ConversationInfoScreenViewModel::notificationSummary() const
{
    return ConversationNotificationSettingsScreen::summaryFor(
        ConversationNotificationSettingsStore::instance().settingsFor(_conversationId));
}

QString ConversationInfoScreenViewModel::leaveLabel() const
{
    return isChannel() ? InfoTexts::unsubscribe() : InfoTexts::leaveGroup();
}

QString ConversationInfoScreenViewModel::leaveQuestion() const
{
    if (isChannel()) {
        return InfoTexts::unsubscribeFromThisChannel();
    }
    // Leaving an owned group dissolves it for everybody; the question says so instead.
    const bool owner = _conversation && _conversation->groupRole() == MemberActions::owner;
    // An absent role never equals the owner's, so a group whose row is not loaded gets the
    // ordinary question.
    return owner ? ChatListTexts::ownedGroupWarning() : InfoTexts::leaveThisGroup();
}

// Either a reference or a path is enough, and blank text counts as none. `_removeAvatar` relies on
// this to skip the server call when there is nothing to clear.
bool ConversationInfoScreenViewModel::hasAvatar() const
{
    const auto blank = [](const std::optional<QString> &text) { return text.value_or(QString()).trimmed().isEmpty(); };
    return _conversation && (!blank(_conversation->avatarRef()) || !blank(_conversation->avatarPath()));
}

// Without a service it returns before setting `_started`, so it can be called again once there is
// one. After that the flag keeps a repeated call from subscribing twice.
void ConversationInfoScreenViewModel::start()
{
    ChatService *chat = _service();
    if (_started || !chat) {
        return;
    }
    _started = true;
    _subscriptions.push_back(chat->onConversationsChanged().listen([this] { _requestReload(false); }));
    _subscriptions.push_back(chat->onProfileChanged().listen([this] { _requestReload(false); }));
    // Names and avatars only: the rows are drawn from what is loaded.
    _subscriptions.push_back(chat->onContactsChanged().listen([this] { Q_EMIT changed(); }));
    _subscriptions.push_back(chat->onMessagesChanged().listen([this](const qint64 &conversationId) {
        // The signal reports messages of other conversations too; those cannot change these tiles.
        if (conversationId == _conversationId) {
            _requestReload(false);
        }
    }));
    connect(&ConversationNotificationSettingsStore::instance().notifier(), &ChangeNotifier::changed, this,
            &ConversationInfoScreenViewModel::changed);
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &ConversationInfoScreenViewModel::changed);
    // Set before the reload is triggered, because `_reloadOnce` reads and clears the flag. The
    // first load has no earlier standing to compare with, so nothing else would make it fetch the
    // members.
    _wantMembers = true;
    _reload.now();
}

// The flag is only raised here, never lowered: when a request with members is followed by one
// without before the reload runs, the members are still fetched.
void ConversationInfoScreenViewModel::_requestReload(bool withMembers)
{
    _wantMembers = _wantMembers || withMembers;
    _reload.notice();
}

// Reads into locals and assigns the fields only at the end, so a read of the row or messages that
// throws leaves the page's old content in place. A failed member read is handled apart and does
// not stop the rest.
QCoro::Task<> ConversationInfoScreenViewModel::_load(bool withMembers)
{
    QPointer self(this);
    // Held for the whole load: a new session may replace the handle while a read is under way.
    const std::shared_ptr<ChatService> chat = _chat ? _chat->chat() : nullptr;
    if (!chat) {
        co_return;
    }
    const qint64 id = _conversationId;
    std::optional<LocalConversation> conversation = co_await chat->getConversation(id);
    const QList<LocalMessage> messages = co_await chat->getMessages(id, historyCount);
    QHash<QString, LocalMediaEntry> entries;
    for (const LocalMessage &message : messages) {
        // A reference already found is not read again when several messages share it. One without
        // an entry stays out of the map, and its message is then judged by its text.
        if (message.contentType() == MessageContentType::file && message.mediaRef() && !entries.contains(*message.mediaRef())) {
            if (auto entry = co_await chat->getMediaEntry(*message.mediaRef())) {
                entries.insert(*message.mediaRef(), *entry);
            }
        }
    }
    // The reads above work on locals alone, so one check after them is enough; from here on the
    // object's own fields are used.
    if (!self) {
        co_return;
    }
    // The stored row's role or sending right moved: what the server shows of the members may have too.
    const auto before = MemberStanding::of(_conversation);
    // A role going from 0 to 1 fetches the members even if only a plain conversation change asked
    // for the reload, and so does a row that has disappeared. On the first load `before` is empty
    // and the caller's flag decides.
    withMembers = withMembers || (before && before != MemberStanding::of(conversation));
    // Unset means the shown members stay as they are; set but empty means they are replaced by
    // nothing.
    std::optional<QList<GroupMember>> members;
    if (withMembers) {
        // Taken from the row just read, since `_conversation` still holds the previous one here. A
        // kind that is neither group nor channel ends with an empty list.
        const int kind = conversation ? conversation->type() : _openedKind;
        members.emplace();
        try {
            if (kind == LocalConversation::typeGroup) {
                *members = co_await chat->listGroupMembers(id);
            } else if (kind == LocalConversation::typeChannel) {
                *members = co_await chat->listChannelMembers(id);
            }
        } catch (...) {
            // Lost access and the like: an empty list says enough.
            members->clear();
        }
        if (!self) {
            co_return;
        }
    }
    // There is no wait between here and the signal, so no other code on this thread sees the new
    // row next to the old counters.
    _conversation = std::move(conversation);
    if (members) {
        _members = std::move(*members);
    }
    _counters = ConversationContentCounters::fromMessages(messages, entries);
    _loading = false;
    Q_EMIT changed();
}

QCoro::Task<> ConversationInfoScreenViewModel::_reloadOnce()
{
    try {
        // The flag is cleared before the load starts, not after it: a member request that arrives
        // during the load raises it again and is kept for the next reload.
        co_await _load(std::exchange(_wantMembers, false));
    } catch (...) {
        // A failed read of the stored row or messages is the application's to report.
        reportUncaughtAsyncError(QStringLiteral("info.load"), std::current_exception());
    }
}

void ConversationInfoScreenViewModel::leave() { startDetached(_leave(), QStringLiteral("info.leave")); }

QCoro::Task<> ConversationInfoScreenViewModel::_leave()
{
    QPointer self(this);
    ChatService *chat = _service();
    if (!chat) {
        co_return;
    }
    // Kind and label are read before the wait, since a reload in the meantime may replace the
    // stored row they depend on. The label sent with `left` thus matches the action that was
    // carried out.
    const bool channel = isChannel();
    const QString label = leaveLabel();
    try {
        if (channel) {
            co_await chat->unsubscribeFromChannel(_conversationId);
        } else {
            co_await chat->leaveGroup(_conversationId);
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
        co_return;
    }
    if (self) {
        Q_EMIT left(label);
    }
}

void ConversationInfoScreenViewModel::openNotificationSettings()
{
    AppNavigator::instance().open(QStringLiteral("ConversationNotificationSettingsScreen"),
                                  {{QStringLiteral("conversationId"), _conversationId}, {QStringLiteral("title"), title()}});
}

void ConversationInfoScreenViewModel::openTaskList()
{
    // The same rule as in `quickActions`, which offers no tasks for a channel; the check holds for
    // other callers too.
    if (_chat && !isChannel()) {
        AppNavigator::instance().open(QStringLiteral("TasksScreen"), {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                                                      {QStringLiteral("ownUin"), _ownUin()},
                                                                      {QStringLiteral("parentConversationId"), _conversationId},
                                                                      {QStringLiteral("parentTitle"), title()}});
    }
}

// The line shown for a search hit. Types 1 and 4 show their label even when the message carries
// text; type 3 and the rest show the text and fall back to a label when it is blank.
QString ConversationInfoScreenViewModel::previewText(const LocalMessage &message)
{
    const QString text = message.textContent().value_or(QString()).trimmed();
    switch (message.contentType()) {
    case 1:
        return InfoTexts::media();
    case 4:
        return InfoTexts::voice();
    case 3:
        return text.isEmpty() ? InfoTexts::files() : text;
    default:
        return text.isEmpty() ? InfoTexts::messages() : text;
    }
}

void ConversationInfoScreenViewModel::searchInConversation()
{
    // `_search` uses `_chat` without testing it and depends on this check.
    if (_service()) {
        startDetached(_search(), QStringLiteral("info.search"));
    }
}

QCoro::Task<> ConversationInfoScreenViewModel::_search()
{
    constexpr int newest = 500;
    QPointer self(this);
    const std::shared_ptr<ChatService> chat = _chat->chat();
    // Copied into locals because the callbacks below may run long after this call, when the view
    // model may be gone. They capture these copies and guarded pointers, never `this`.
    const qint64 conversationId = _conversationId;
    const QString shownTitle = title();
    const QString ownUin = _ownUin();
    QPointer<ChatSessionHandle> handle = _chat;
    // The loader holds the shared service, so the sheet can still read from it after the handle
    // has moved on to another. Its limit of 500 is above the 300 used for the tiles, so a search
    // can reach messages the tiles leave out.
    ConversationSearchSource source{.loader = [chat, conversationId] { return chat->getMessages(conversationId, newest); },
                                    .previewText = &ConversationInfoScreenViewModel::previewText,
                                    .locale = AppLocalizations::instance().locale()};
    // Named, not temporaries: g++ 12 destroys temporaries inside a co_await expression twice.
    std::function<void(ConversationSearchSheetViewModel *)> present = [self](ConversationSearchSheetViewModel *sheet) {
        if (self) {
            Q_EMIT self->searchSheetRequested(sheet);
        }
    };
    // The conversation opens at its usual place; the chosen message is not passed on.
    std::function<void(const LocalMessage &)> select = [handle, conversationId, shownTitle, ownUin](const LocalMessage &) {
        if (handle) {
            AppNavigator::instance().open(QStringLiteral("DialogScreen"), {{QStringLiteral("chat"), QVariant::fromValue(handle.data())},
                                                                           {QStringLiteral("conversationId"), conversationId},
                                                                           {QStringLiteral("title"), shownTitle},
                                                                           {QStringLiteral("selfUin"), ownUin}});
        }
    };
    co_await showConversationSearchSheet(std::move(present), std::move(source), std::move(select), this);
}

void ConversationInfoScreenViewModel::openGroupVoice() { startDetached(_openGroupVoice(), QStringLiteral("info.groupVoice")); }

// Three ways lead to the room screen: a room already joined opens at once, one not joined is
// joined first, and without a room a new one is created. If joining or creating fails, the notice
// is shown and no screen opens.
QCoro::Task<> ConversationInfoScreenViewModel::_openGroupVoice()
{
    QPointer self(this);
    ChatService *chat = _service();
    if (!chat || !isGroup()) {
        co_return;
    }
    try {
        if (const auto room = chat->groupVoiceRoomForConversation(_conversationId)) {
            if (!chat->isJoinedToGroupVoiceRoom(*room)) {
                co_await chat->joinGroupVoiceRoom(room->roomId);
            }
        } else {
            co_await chat->createGroupVoiceRoom(_conversationId);
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
        co_return;
    }
    if (self) {
        AppNavigator::instance().open(QStringLiteral("GroupCallRoomScreen"), {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                                                              {QStringLiteral("conversationId"), _conversationId},
                                                                              {QStringLiteral("selfUin"), _ownUin()}});
    }
}

void ConversationInfoScreenViewModel::openUser(const QString &uin, const QString &name)
{
    if (_chat) {
        AppNavigator::instance().open(QStringLiteral("UserProfileScreen"), {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                                                            {QStringLiteral("uin"), uin},
                                                                            {QStringLiteral("selfUin"), _ownUin()},
                                                                            {QStringLiteral("title"), name}});
    }
}

// Asks for the members outright, because a plain reload fetches them only when the user's own role
// or sending right has changed.
void ConversationInfoScreenViewModel::membersDialogClosed() { _requestReload(true); }

void ConversationInfoScreenViewModel::prepareInvitation()
{
    // Other kinds stop here, which lets the coroutine treat everything that is not a channel as a
    // group.
    if (!isGroup() && !isChannel()) {
        Q_EMIT notice(InfoTexts::notReadyYet());
        return;
    }
    startDetached(_prepareInvitation(), QStringLiteral("info.invite"));
}

QCoro::Task<> ConversationInfoScreenViewModel::_prepareInvitation()
{
    QPointer self(this);
    ChatService *chat = _service();
    if (!chat) {
        co_return;
    }
    const bool channel = isChannel();
    QList<SelectableUin> candidates;
    try {
        const QList<LocalContact> contacts = co_await chat->getContacts();
        const QList<LocalConversation> conversations = co_await chat->getConversations();
        // Fetched anew and not taken from `_members`, so the candidates are built against the
        // current membership and not that of the last load.
        QList<GroupMember> members;
        if (channel) {
            members = co_await chat->listChannelMembers(_conversationId);
        } else {
            members = co_await chat->listGroupMembers(_conversationId);
        }
        candidates = InviteCandidates::build(contacts, conversations, members, _ownUin());
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    QVariantList rows;
    for (const SelectableUin &candidate : candidates) {
        rows.append(QVariantMap{{QStringLiteral("uin"), QString::number(candidate.uin)},
                                {QStringLiteral("label"), candidate.label},
                                {QStringLiteral("subtitle"), candidate.subtitle}});
    }
    const QString label = channel ? InfoTexts::addSubscribers() : InfoTexts::invite();
    // Sent even when `rows` is empty; the last argument is the text for that case.
    Q_EMIT inviteCandidatesReady(rows, label, label, InfoTexts::noContactsToInvite());
}

// Text that is not a whole 64-bit number, such as "12a" or an empty string, is dropped without a
// notice.
void ConversationInfoScreenViewModel::invite(const QString &uin)
{
    bool parsed = false;
    const qint64 value = uin.toLongLong(&parsed);
    if (parsed) {
        startDetached(_invite(value), QStringLiteral("info.invite"));
    }
}

QCoro::Task<> ConversationInfoScreenViewModel::_invite(qint64 uin)
{
    QPointer self(this);
    ChatService *chat = _service();
    if (!chat) {
        co_return;
    }
    try {
        if (isChannel()) {
            co_await chat->inviteToChannel(_conversationId, uin);
        } else {
            co_await chat->inviteToGroup(_conversationId, uin);
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
        co_return;
    }
    if (self) {
        // Somebody else joining leaves the user's own standing as it was, so the members have to
        // be asked for explicitly.
        _requestReload(true);
    }
}

void ConversationInfoScreenViewModel::takePhoto()
{
    if (ImagePicker::hasCamera()) {
        Q_EMIT cameraRequested();
    } else {
        Q_EMIT notice(SettingsTexts::noCamera());
    }
}

// Only prepares a copy for cropping; the upload waits until `uploadCropped` is called with a path.
// A URL that is not a local file, or a user who may not manage members, ends here without a
// notice.
void ConversationInfoScreenViewModel::pickedFromGallery(const QUrl &file)
{
    if (file.isLocalFile() && canManageMembers()) {
        startDetached(ImagePicker::prepareForCrop(
                          file.toLocalFile(), this, [this](const QString &copy) { Q_EMIT cropRequested(copy); },
                          [this](const QString &text) { Q_EMIT notice(text); }),
                      QStringLiteral("info.avatar"));
    }
}

void ConversationInfoScreenViewModel::uploadCropped(const QString &path)
{
    startDetached(_uploadCropped(path), QStringLiteral("info.avatar"));
}

// The path is taken by value because it is needed after the wait, when the caller's string may no
// longer exist.
QCoro::Task<> ConversationInfoScreenViewModel::_uploadCropped(QString path)
{
    QPointer self(this);
    ChatService *chat = _service();
    std::exception_ptr failure;
    try {
        if (chat && isChannel()) {
            co_await chat->updateChannelAvatarFromFile(_conversationId, path);
        } else if (chat) {
            co_await chat->updateGroupAvatarFromFile(_conversationId, path);
        }
    } catch (...) {
        // Kept for later instead of being reported here, so that success and failure both pass
        // through the removal of the file below.
        failure = std::current_exception();
    }
    // Comes before the check of `self`, so the file is also removed when the page was closed
    // during the upload.
    QFile::remove(path);
    if (self) {
        _avatarChanged(failure);
    }
}

void ConversationInfoScreenViewModel::removeAvatar() { startDetached(_removeAvatar(), QStringLiteral("info.avatar")); }

QCoro::Task<> ConversationInfoScreenViewModel::_removeAvatar()
{
    QPointer self(this);
    ChatService *chat = _service();
    if (!chat || !hasAvatar()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (isChannel()) {
            co_await chat->clearChannelAvatar(_conversationId);
        } else {
            co_await chat->clearGroupAvatar(_conversationId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _avatarChanged(failure);
    }
}

// The common end of upload and removal; a null pointer means success. A failure leaves the shown
// data alone, while a success also fetches the row again, which `hasAvatar` and `avatarPath` read.
void ConversationInfoScreenViewModel::_avatarChanged(std::exception_ptr failure)
{
    if (failure) {
        Q_EMIT notice(describeException(failure));
        return;
    }
    Q_EMIT notice(InfoTexts::profileUpdated());
    _requestReload(true);
}
