/*
 * Drives a person's profile page: it gathers the server record, the stored contact, the private
 * conversation with its counters and the shared groups, and turns them into values to show. After
 * start has subscribed to the chat's signals, loaders fill these parts separately and emit changed
 * so that the getters are read again. The page's actions check for a chat service, then run as
 * detached coroutines that report failures through notice. The object may be destroyed during any
 * co_await, so the coroutines watch it with a QPointer and hold the service by shared pointer.
 */
#include "ui/info/UserProfileScreenViewModel.h"

#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "ui/info/ConversationNotificationSettingsScreenViewModel.h"
#include "ui/info/ProfileTexts.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppNavigator.h"

namespace {

// Caps the counters: a chat of 1000 messages still shows 300 on the messages tile.
constexpr int counterWindow = 300;
constexpr int searchWindow = 500;

QVariantMap entry(int choice, const QString &text) { return {{QStringLiteral("choice"), choice}, {QStringLiteral("text"), text}}; }

// A group with a blank title is named by its id, so 42 becomes "#42".
QString groupTitle(const LocalConversation &group)
{
    const QString title = group.title().value_or(QString()).trimmed();
    return title.isEmpty() ? QStringLiteral("#") + QString::number(group.conversationId()) : title;
}

// Private means none of the three shared types. A conversation without a peer has an empty
// optional, which equals no text, so it does not match.
bool isPrivateWith(const LocalConversation &conversation, const QString &uin)
{
    const int type = conversation.type();
    return type != LocalConversation::typeGroup && type != LocalConversation::typeChannel && type != LocalConversation::typeTask
        && conversation.peerUin() == uin;
}

} // namespace

UserProfileScreenViewModel::UserProfileScreenViewModel(QObject *parent)
    : QObject(parent),
      _reload([this] { return _loadAll(); }),
      _contextReload([this] { return _loadConversationContext(); })
{
    // Texts and the notification summary are worked out on each read, so a new language or setting
    // needs only the signal and no reload.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &UserProfileScreenViewModel::changed);
    connect(&ConversationNotificationSettingsStore::instance().notifier(), &ChangeNotifier::changed, this,
            &UserProfileScreenViewModel::changed);
}

UserProfileScreenViewModel::~UserProfileScreenViewModel() = default;

// Null while there is no chat or no service in it. The bare pointer is meant for use within one
// call; code that suspends takes the shared pointer instead.
ChatService *UserProfileScreenViewModel::_service() const { return _chat ? _chat->chat().get() : nullptr; }

// Compares numbers, not texts, and needs both to parse; otherwise two unreadable UINs, each
// converted to 0, would pass for the same person.
bool UserProfileScreenViewModel::isSelf() const
{
    bool a = false;
    bool b = false;
    const qint64 person = _uin.toLongLong(&a);
    const qint64 own = _selfUin.toLongLong(&b);
    return a && b && person == own;
}

QString UserProfileScreenViewModel::displayName() const
{
    return UserProfileRules::displayName(_uin, _record, _contact, _fallbackName);
}

QString UserProfileScreenViewModel::badge() const
{
    return UserProfileRules::badge(_uin, UserProfileRules::username(_record, _contact));
}

bool UserProfileScreenViewModel::online() const
{
    const ChatService *chat = _service();
    // Presence is asked of the service on each read and not kept here; without a service only the
    // stored contact speaks.
    return UserProfileRules::online(chat ? chat->presenceForUin(_uin) : std::nullopt, _contact);
}

QString UserProfileScreenViewModel::presenceLabel() const
{
    const ChatService *chat = _service();
    // Fetched once and used for both questions, so the online mark and the time come from the same
    // event.
    const auto presence = chat ? chat->presenceForUin(_uin) : std::nullopt;
    return UserProfileRules::presenceLabel(UserProfileRules::online(presence, _contact), UserProfileRules::lastSeen(presence, _contact),
                                           AppLocalizations::instance().locale());
}

QString UserProfileScreenViewModel::avatarPath() const
{
    ChatService *chat = _service();
    // Before the record has loaded, the service is asked without an avatar reference. An empty
    // text means there is no picture to show.
    return chat ? chat->avatarPathForUin(_uin, _record ? _record->avatarRef : std::nullopt).value_or(QString()) : QString();
}

QString UserProfileScreenViewModel::notificationSummary() const
{
    // With no conversation loaded there is no id to look settings up by, so a default override is
    // summed up.
    const ConversationNotificationOverride settings = _conversation
        ? ConversationNotificationSettingsStore::instance().settingsFor(_conversation->conversationId())
        : ConversationNotificationOverride{};
    return ConversationNotificationSettingsScreen::summaryFor(settings);
}

QVariantList UserProfileScreenViewModel::stats() const
{
    const auto tile = [](const QString &icon, const QString &label, int value) {
        return QVariantMap{{QStringLiteral("icon"), icon}, {QStringLiteral("label"), label}, {QStringLiteral("value"), QString::number(value)}};
    };
    // The values are those of the last completed loads; the groups tile counts the same list that
    // commonGroups returns.
    return {tile(QStringLiteral("\ue0b7"), ProfileTexts::messages(), _counters.messages),
            tile(QStringLiteral("\ue3f4"), ProfileTexts::media(), _counters.media),
            tile(QStringLiteral("\ue24d"), ProfileTexts::files(), _counters.files),
            tile(QStringLiteral("\ue7ef"), ProfileTexts::commonGroups(), int(_commonGroups.size()))};
}

QVariantList UserProfileScreenViewModel::commonGroups() const
{
    QVariantList groups;
    for (const LocalConversation &group : _commonGroups) {
        groups.append(QVariantMap{{QStringLiteral("id"), group.conversationId()}, {QStringLiteral("title"), groupTitle(group)}});
    }
    return groups;
}

QString UserProfileScreenViewModel::safetyNumber() const
{
    const auto number = _conversation ? _conversation->fields().e2eSafetyNumber : std::nullopt;
    // The dots stand in while no conversation is loaded or it carries no number.
    return number && !number->isEmpty() ? *number : QStringLiteral("...");
}

QVariantMap UserProfileScreenViewModel::texts() const
{
    // Readers find the texts by these keys, so renaming one must be matched wherever the map is
    // read. The labels of the menu entries come from moreActions instead.
    return {{QStringLiteral("call"), ProfileTexts::call()},
            {QStringLiteral("video"), ProfileTexts::video()},
            {QStringLiteral("notifications"), ProfileTexts::notifications()},
            {QStringLiteral("search"), ProfileTexts::search()},
            {QStringLiteral("tasks"), ProfileTexts::tasks()},
            {QStringLiteral("encryption"), ProfileTexts::encryption()},
            {QStringLiteral("more"), ProfileTexts::more()},
            {QStringLiteral("openChat"), ProfileTexts::openChat()},
            {QStringLiteral("uin"), ProfileTexts::uin()},
            {QStringLiteral("lastSeen"), ProfileTexts::lastSeen()},
            {QStringLiteral("commonGroups"), ProfileTexts::commonGroups()},
            {QStringLiteral("noCommonGroups"), ProfileTexts::noCommonGroups()},
            {QStringLiteral("clearMessages"), ProfileTexts::clearMessages()},
            {QStringLiteral("clearQuestion"), ProfileTexts::clearQuestion()},
            {QStringLiteral("contactName"), ProfileTexts::contactName()},
            {QStringLiteral("nameVisibleOnlyToYou"), ProfileTexts::nameVisibleOnlyToYou()},
            {QStringLiteral("leaveEmptyHint"), ProfileTexts::leaveEmptyHint()},
            {QStringLiteral("save"), ProfileTexts::save()},
            {QStringLiteral("cancel"), ProfileTexts::cancel()},
            {QStringLiteral("safetyNumber"), ProfileTexts::safetyNumber()},
            {QStringLiteral("compareHint"), ProfileTexts::compareHint()},
            {QStringLiteral("keysChanged"), ProfileTexts::keysChanged()},
            {QStringLiteral("ok"), ProfileTexts::ok()}};
}

void UserProfileScreenViewModel::start()
{
    // A second call would register the listeners twice. The chat must be set before the first
    // call, since later ones end here.
    if (_started) {
        return;
    }
    _started = true;
    ChatService *chat = _service();
    if (!chat) {
        return;
    }
    // Contacts, the profile and conversations can each affect several parts of the page, so these
    // three signals ask for a full reread.
    _subscriptions.push_back(chat->onContactsChanged().listen([this] { _reload.notice(); }));
    _subscriptions.push_back(chat->onProfileChanged().listen([this] { _reload.notice(); }));
    _subscriptions.push_back(chat->onConversationsChanged().listen([this] { _reload.notice(); }));
    // Messages change only the conversation part, so the profile and the groups are left alone.
    // Other conversations are ignored, as is everything until a private one has been found.
    _subscriptions.push_back(chat->onMessagesChanged().listen([this](qint64 conversationId) {
        if (_conversation && _conversation->conversationId() == conversationId) {
            _contextReload.notice();
        }
    }));
    // Comes after the subscriptions, so a change during the first load is still noticed.
    _reload.now();
}

QCoro::Task<> UserProfileScreenViewModel::_loadAll()
{
    QPointer self(this);
    // Coroutines start at once: the three run side by side and each stores its own part.
    auto profile = _loadProfile();
    auto context = _loadConversationContext();
    auto groups = _loadCommonGroups();
    co_await std::move(profile);
    co_await std::move(context);
    co_await std::move(groups);
    // Loading ends only when all three parts are done. The loaders catch their own read errors, so
    // one failed part does not leave the page loading. Once the flag is cleared, later rereads
    // skip this extra signal.
    if (self && _loading) {
        _loading = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> UserProfileScreenViewModel::_loadProfile()
{
    QPointer self(this);
    // The coroutine's own share keeps the service alive across the awaits, even if the page goes
    // away.
    const std::shared_ptr<ChatService> chat = _chat ? _chat->chat() : nullptr;
    if (!chat) {
        co_return;
    }
    // Copied so that both reads below concern the same person, whatever happens to the object
    // meanwhile.
    const QString person = _uin;
    std::optional<ContactInfo> record;
    bool parsed = false;
    const qint64 uin = person.toLongLong(&parsed);
    // A UIN that is not a number cannot be looked up on the server, but the stored contact is
    // still read by its text.
    if (parsed) {
        try {
            record = co_await chat->lookupUser(uin);
        } catch (...) {
            // Known only from what is stored.
        }
    }
    if (!self) {
        co_return;
    }
    try {
        std::optional<LocalContact> contact = co_await chat->getContact(person);
        if (self) {
            // Both are replaced in one step, so the name rules do not mix a new record with an old
            // contact. After a failed lookup the record is empty and the contact supplies the
            // names.
            _record = std::move(record);
            _contact = std::move(contact);
            Q_EMIT changed();
        }
    } catch (...) {
        if (self) {
            _fail();
        }
    }
}

QCoro::Task<> UserProfileScreenViewModel::_loadConversationContext()
{
    QPointer self(this);
    const std::shared_ptr<ChatService> chat = _chat ? _chat->chat() : nullptr;
    if (!chat) {
        co_return;
    }
    const QString person = _uin;
    try {
        const QList<LocalConversation> conversations = co_await chat->getConversations();
        std::optional<LocalConversation> found;
        for (const LocalConversation &conversation : conversations) {
            // The first match in the list's order is taken.
            if (isPrivateWith(conversation, person)) {
                found = conversation;
                break;
            }
        }
        UserProfileCounters counters;
        if (found) {
            // Read only for a conversation that was found; otherwise the counters keep their
            // zeros.
            counters = UserProfileCounters::fromMessages(co_await chat->getMessages(found->conversationId(), counterWindow));
        }
        if (self) {
            // The conversation and its counters change together. If none was found both are reset,
            // which also turns off the clear action.
            _conversation = std::move(found);
            _counters = counters;
            Q_EMIT changed();
        }
    } catch (...) {
        if (self) {
            _fail();
        }
    }
}

// Finds shared groups by asking for each group's members and looking for the person among them.
// The member sets are kept in _groupMembers, so a reread asks only about groups not yet in it.
QCoro::Task<> UserProfileScreenViewModel::_loadCommonGroups()
{
    QPointer self(this);
    const std::shared_ptr<ChatService> chat = _chat ? _chat->chat() : nullptr;
    bool parsed = false;
    const qint64 person = _uin.toLongLong(&parsed);
    if (!chat) {
        co_return;
    }
    QList<LocalConversation> conversations;
    try {
        conversations = co_await chat->getConversations();
    } catch (...) {
        if (self) {
            _fail();
        }
        co_return;
    }
    QList<LocalConversation> shared;
    for (const LocalConversation &group : conversations) {
        if (group.type() != LocalConversation::typeGroup) {
            continue;
        }
        // The previous round may have suspended, so the object is checked again before its member
        // cache is touched.
        if (!self) {
            co_return;
        }
        if (!_groupMembers.contains(group.conversationId())) {
            try {
                const QList<GroupMember> members = co_await chat->listGroupMembers(group.conversationId());
                if (!self) {
                    co_return;
                }
                QSet<qint64> uins;
                for (const GroupMember &member : members) {
                    uins.insert(member.uin);
                }
                // Stored for any group that answered, whether or not the person is in it, which
                // spares the same request at the next reread.
                _groupMembers.insert(group.conversationId(), uins);
            } catch (...) {
                // Skipped now; asked again at the next reread.
                continue;
            }
        }
        // With an unreadable UIN, person holds no usable number, so no group is counted as shared.
        if (parsed && _groupMembers.value(group.conversationId()).contains(person)) {
            shared.append(group);
        }
    }
    if (self) {
        // The list was built aside and is swapped in whole, so the page keeps its former groups
        // while the requests run.
        _commonGroups = std::move(shared);
        Q_EMIT changed();
    }
}

// Must be called from inside a catch block, since current_exception yields the exception being
// handled there.
void UserProfileScreenViewModel::_fail()
{
    // A failed read of what is stored: say so instead of spinning for ever.
    Q_EMIT notice(describeException(std::current_exception()));
}

// Returns the id of the chat to use: the saved messages on the user's own profile, else a private
// chat titled with the shown name. It dereferences _chat unchecked, so callers test _service
// first, and it lets errors pass for them to report.
QCoro::Task<qint64> UserProfileScreenViewModel::_startPm()
{
    const std::shared_ptr<ChatService> chat = _chat->chat();
    if (isSelf()) {
        const StartPmResult saved = co_await chat->startSavedMessages();
        co_return saved.conversationId;
    }
    const StartPmOptions options{.title = displayName()};
    const StartPmResult started = co_await chat->startPm(_uin.toLongLong(), options);
    co_return started.conversationId;
}

// Gives the known id without a request, or starts the chat and loads it. An empty result means the
// object was destroyed meanwhile, so callers stop quietly.
QCoro::Task<std::optional<qint64>> UserProfileScreenViewModel::_ensurePmConversationId()
{
    if (_conversation) {
        co_return _conversation->conversationId();
    }
    QPointer self(this);
    const qint64 id = co_await _startPm();
    if (!self) {
        co_return std::nullopt;
    }
    // Fills _conversation, so the next action can take the short way above.
    co_await _loadConversationContext();
    co_return self ? std::optional<qint64>(id) : std::nullopt;
}

// The common way into a chat, for the chat button, a search hit and a shared group. It does
// nothing once the chat object is gone.
void UserProfileScreenViewModel::_pushDialog(qint64 conversationId, const QString &title)
{
    if (_chat) {
        AppNavigator::instance().open(QStringLiteral("DialogScreen"), {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                                                       {QStringLiteral("conversationId"), conversationId},
                                                                       {QStringLiteral("title"), title},
                                                                       {QStringLiteral("selfUin"), _selfUin}});
    }
}

void UserProfileScreenViewModel::openChat()
{
    // The coroutine uses _chat without testing it, so this check must come first; the other
    // actions follow the same pattern.
    if (_service()) {
        startDetached(_openPm(), QStringLiteral("profile.openChat"));
    }
}

QCoro::Task<> UserProfileScreenViewModel::_openPm()
{
    QPointer self(this);
    try {
        // Goes through _startPm even when a conversation is already loaded, unlike the settings,
        // tasks and search actions.
        const qint64 id = co_await _startPm();
        if (self) {
            _pushDialog(id, displayName());
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
    }
}

void UserProfileScreenViewModel::call(int mediaType)
{
    // The page passes a plain number, so anything but voice or video is turned away before the
    // cast to the enum.
    if (_service() && (mediaType == int(CallMediaType::voice) || mediaType == int(CallMediaType::video))) {
        startDetached(_call(CallMediaType(mediaType)), QStringLiteral("profile.call"));
    }
}

QCoro::Task<> UserProfileScreenViewModel::_call(CallMediaType mediaType)
{
    QPointer self(this);
    const std::shared_ptr<ChatService> chat = _chat->chat();
    try {
        // A call belongs to a conversation, so its id is needed before the call can start.
        const qint64 id = co_await _startPm();
        if (!self) {
            co_return;
        }
        co_await chat->startCall(id, mediaType);
        // Reached only when startCall did not throw, so a failed call leaves the user on the
        // profile with a notice. The chat is tested too, since it may have gone during the wait.
        if (self && _chat) {
            AppNavigator::instance().open(AppNavigator::callsScreen, {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())}});
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
    }
}

void UserProfileScreenViewModel::openNotifications()
{
    if (_service()) {
        startDetached(_openNotifications(), QStringLiteral("profile.notifications"));
    }
}

QCoro::Task<> UserProfileScreenViewModel::_openNotifications()
{
    QPointer self(this);
    try {
        // Settings are kept by conversation id, so a person without a chat gets one started first.
        const std::optional<qint64> id = co_await _ensurePmConversationId();
        if (self && id) {
            AppNavigator::instance().open(QStringLiteral("ConversationNotificationSettingsScreen"),
                                          {{QStringLiteral("conversationId"), *id}, {QStringLiteral("title"), displayName()}});
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
    }
}

void UserProfileScreenViewModel::openTasks()
{
    if (_service()) {
        startDetached(_openTasks(), QStringLiteral("profile.tasks"));
    }
}

QCoro::Task<> UserProfileScreenViewModel::_openTasks()
{
    QPointer self(this);
    try {
        // The private chat becomes the parent of the tasks screen, so its id must exist before the
        // screen opens.
        const std::optional<qint64> id = co_await _ensurePmConversationId();
        if (self && id && _chat) {
            AppNavigator::instance().open(QStringLiteral("TasksScreen"), {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                                                          {QStringLiteral("ownUin"), _selfUin},
                                                                          {QStringLiteral("parentConversationId"), *id},
                                                                          {QStringLiteral("parentTitle"), displayName()}});
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
    }
}

void UserProfileScreenViewModel::searchInConversation()
{
    if (_service()) {
        startDetached(_search(), QStringLiteral("profile.search"));
    }
}

QCoro::Task<> UserProfileScreenViewModel::_search()
{
    QPointer self(this);
    std::optional<qint64> id;
    try {
        // Only this step is guarded: its failure ends the search with a notice before any sheet is
        // made.
        id = co_await _ensurePmConversationId();
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
        co_return;
    }
    if (!self || !id) {
        co_return;
    }
    const std::shared_ptr<ChatService> chat = _chat->chat();
    const qint64 conversationId = *id;
    // The loader owns a share of the service and a copy of the id, so it can read up to 500
    // messages without touching this object.
    ConversationSearchSource source{.loader = [chat, conversationId] { return chat->getMessages(conversationId, searchWindow); },
                                    .previewText = &UserProfileRules::previewText,
                                    .locale = AppLocalizations::instance().locale()};
    // Named, not temporaries: g++ 12 destroys temporaries inside a co_await expression twice.
    std::function<void(ConversationSearchSheetViewModel *)> present = [self](ConversationSearchSheetViewModel *sheet) {
        // The callbacks can run after a wait, so each tests the object before using it.
        if (self) {
            Q_EMIT self->searchSheetRequested(sheet);
        }
    };
    // The conversation opens at its latest messages, as it does from the chat list.
    std::function<void(const LocalMessage &)> select = [self, conversationId](const LocalMessage &) {
        if (self) {
            self->_pushDialog(conversationId, self->displayName());
        }
    };
    co_await showConversationSearchSheet(std::move(present), std::move(source), std::move(select), this);
}

void UserProfileScreenViewModel::openCommonGroup(qint64 conversationId)
{
    // Only a group in the loaded list can be opened, because its title is taken from there; an
    // unknown id does nothing.
    for (const LocalConversation &group : _commonGroups) {
        if (group.conversationId() == conversationId) {
            _pushDialog(conversationId, groupTitle(group));
        }
    }
}

QVariantList UserProfileScreenViewModel::moreActions() const
{
    const ChatService *chat = _service();
    // Without a service the privacy counts as allow, so the menu offers both restrictions.
    const ContactCallPrivacy privacy = chat ? chat->contactCallPrivacyForUin(_uin) : ContactCallPrivacy::allow;
    QVariantList entries{entry(Rename, ProfileTexts::rename())};
    if (!isSelf()) {
        entries.append(entry(Clear, ProfileTexts::clearMessages()));
    }
    // The two privacy entries are switches named after what they will do: while calls are blocked
    // they read "Allow Calls" and "Invisible Calls".
    entries.append(entry(BlockCalls, privacy == ContactCallPrivacy::blocked ? ProfileTexts::allowCalls() : ProfileTexts::blockCalls()));
    entries.append(entry(InvisibleCalls, privacy == ContactCallPrivacy::invisible ? ProfileTexts::disableInvisibility()
                                                                                  : ProfileTexts::invisibleCalls()));
    return entries;
}

// Renaming needs a stored contact to carry the local name, and clearing needs a loaded chat that
// is not the user's own. The privacy switches need only the service.
bool UserProfileScreenViewModel::canRun(int choice) const
{
    switch (choice) {
    case Rename:
        return _contact.has_value();
    case Clear:
        return _conversation.has_value() && !isSelf();
    default:
        return _service() != nullptr;
    }
}

void UserProfileScreenViewModel::run(int choice)
{
    const ChatService *chat = _service();
    if (!chat) {
        return;
    }
    // Read again at the moment of the choice, so the switch turns the present state and not the
    // one the menu was built from.
    const ContactCallPrivacy privacy = chat->contactCallPrivacyForUin(_uin);
    // Choosing the active state goes back to allow; choosing the other replaces it, so blocked
    // becomes invisible in one step. Rename and Clear do nothing here and go through saveLocalName
    // and clearConversation.
    if (choice == BlockCalls) {
        startDetached(_setPrivacy(privacy == ContactCallPrivacy::blocked ? ContactCallPrivacy::allow : ContactCallPrivacy::blocked),
                      QStringLiteral("profile.privacy"));
    } else if (choice == InvisibleCalls) {
        startDetached(_setPrivacy(privacy == ContactCallPrivacy::invisible ? ContactCallPrivacy::allow : ContactCallPrivacy::invisible),
                      QStringLiteral("profile.privacy"));
    }
}

QCoro::Task<> UserProfileScreenViewModel::_setPrivacy(ContactCallPrivacy privacy)
{
    QPointer self(this);
    const std::shared_ptr<ChatService> chat = _chat->chat();
    try {
        co_await chat->setContactCallPrivacy(_uin, privacy);
        if (self) {
            Q_EMIT notice(privacy == ContactCallPrivacy::invisible ? ProfileTexts::callsHidden()
                          : privacy == ContactCallPrivacy::blocked ? ProfileTexts::callsBlocked()
                                                                   : ProfileTexts::callPrivacyReset());
            // The privacy is not stored in this object, so the signal is what makes the menu's
            // labels be read again.
            Q_EMIT changed();
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
    }
}

QVariantMap UserProfileScreenViewModel::renameInputs() const
{
    // Holds only a name the user has set; with none the field starts empty.
    const QString local = _contact && _contact->localDisplayName() ? _contact->localDisplayName()->trimmed() : QString();
    return {{QStringLiteral("localName"), local},
            {QStringLiteral("serverName"), _contact ? ProfileTexts::originalName(_contact->serverDisplayName()) : QString()}};
}

void UserProfileScreenViewModel::saveLocalName(const QString &text)
{
    if (_contact && _service()) {
        // Blank input means going back to the original name: "  " is sent as no name, while " Ann
        // " is saved as "Ann".
        const QString name = text.trimmed();
        startDetached(_saveLocalName(name.isEmpty() ? std::nullopt : std::optional<QString>(name)), QStringLiteral("profile.rename"));
    }
}

QCoro::Task<> UserProfileScreenViewModel::_saveLocalName(std::optional<QString> name)
{
    QPointer self(this);
    const std::shared_ptr<ChatService> chat = _chat->chat();
    // Noted now because the name is moved away before the notice is chosen.
    const bool reset = !name.has_value();
    try {
        co_await chat->setContactLocalDisplayName(_uin, std::move(name));
        if (self) {
            Q_EMIT notice(reset ? ProfileTexts::contactNameReset() : ProfileTexts::contactNameSaved());
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
    }
}

void UserProfileScreenViewModel::clearConversation()
{
    // canRun makes sure _conversation has a value before it is dereferenced. The id is passed by
    // value, so a reload during the deletion cannot change which chat is meant.
    if (canRun(Clear) && _service()) {
        startDetached(_clear(_conversation->conversationId()), QStringLiteral("profile.clear"));
    }
}

QCoro::Task<> UserProfileScreenViewModel::_clear(qint64 conversationId)
{
    QPointer self(this);
    const std::shared_ptr<ChatService> chat = _chat->chat();
    try {
        co_await chat->deleteChat(conversationId);
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
        // Leaves before the sound and the reread, so after a failure the page keeps showing the
        // chat as loaded.
        co_return;
    }
    // Only a deletion that happened sounds like one.
    co_await SoundService::instance().playTrash();
    // The object may have gone while the sound played. The reread takes the page's conversation
    // and counters from the list as it stands after the deletion.
    if (self) {
        co_await _loadConversationContext();
    }
}
