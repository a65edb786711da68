/*
 * Drives the contacts screen: it reads the contacts from the chat service, keeps them unfiltered
 * in _contacts, and rebuilds the shown rows from them whenever the contacts, notes, query or
 * language change. User actions look a contact up in that list and start a detached coroutine,
 * which calls the service and reports back through a notice, a signal or a newly opened screen.
 * Each coroutine holds a QPointer to this object and tests it after waiting, because the screen
 * can be destroyed meanwhile. start() has to run once the chat handle is set.
 */
#include "ui/contacts/ContactsScreenViewModel.h"

#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "ui/chatlist/ListErrorText.h"
#include "ui/contacts/ContactRows.h"
#include "ui/contacts/ContactsTexts.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppNavigator.h"
#include "ui/widgets/PendingDialogResult.h"

#include <algorithm>

namespace {

// One line of the actions sheet; the number comes back to run() when the line is picked.
QVariantMap entry(int choice, const QString &text) { return {{QStringLiteral("choice"), choice}, {QStringLiteral("text"), text}}; }

} // namespace

ContactsScreenViewModel::ContactsScreenViewModel(QObject *parent) : QObject(parent) {}

ContactsScreenViewModel::~ContactsScreenViewModel() = default;

// Null both without a session handle and when the handle holds no service. The pointer does not
// own the service, so coroutines ask again after a wait instead of keeping it.
ChatService *ContactsScreenViewModel::_service() const { return _chat ? _chat->chat().get() : nullptr; }

void ContactsScreenViewModel::setQuery(const QString &query)
{
    if (query == _query) {
        return;
    }
    _query = query;
    // _redraw() returns without a signal while the first read is pending, so the emission below is
    // what announces the new query then.
    _redraw();
    Q_EMIT changed();
}

// Tells an empty list from an empty search. With no contacts besides the user and a blank query
// the result is NoContacts; with the query "zz" and no rows it is NothingFound.
ContactsScreenViewModel::Placeholder ContactsScreenViewModel::placeholder() const
{
    if (_loading || _model.rowCount() > 0) {
        return None;
    }
    // Uses the same rule as the list, so the user's own entry does not count as a contact.
    const bool anyContact = !ContactRows::ordered(_contacts, _ownUin).isEmpty();
    return anyContact || !_query.trimmed().isEmpty() ? NothingFound : NoContacts;
}

void ContactsScreenViewModel::start()
{
    if (_started) {
        return;
    }
    // Set before the service is checked, so a call made without a service also uses up the single
    // start.
    _started = true;
    ChatService *chat = _service();
    if (!chat) {
        return;
    }
    // Needed before the first redraw, which leaves this UIN out of the list.
    _ownUin = _chat->uin();
    // The callbacks capture a bare this, so their subscriptions are held in a member of this
    // object.
    _subscriptions.push_back(chat->onContactsChanged().listen([this] { _requestLoad(); }));
    // Notes are not part of _contacts; _redraw() asks the service for them, so no new read is
    // needed.
    _subscriptions.push_back(chat->onPrivateContactNotesChanged().listen([this] { _redraw(); }));
    // Subtitles are stored in the rows as finished text and have to be built again in the new
    // language.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, [this] { _redraw(); });
    _requestLoad();
}

// The gate lets one read run at a time. A read started here has to end in _finishLoad(), or later
// requests would keep waiting for it.
void ContactsScreenViewModel::_requestLoad()
{
    if (_reloads.request()) {
        startDetached(_load(), QStringLiteral("contacts.load"));
    }
}

QCoro::Task<> ContactsScreenViewModel::_load()
{
    // Becomes null when this object is destroyed; after the wait no member may be touched before
    // it is tested.
    QPointer self(this);
    QList<LocalContact> contacts;
    try {
        if (ChatService *chat = _service()) {
            contacts = co_await chat->getContacts();
        }
    } catch (...) {
        // A failed read changes nothing on the screen.
        if (self) {
            _finishLoad();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    _contacts = std::move(contacts);
    // Cleared before the redraw, which does nothing while _loading is set.
    _loading = false;
    _redraw();
    Q_EMIT changed();
    // Comes last, so a follow-up read starts only after this result is on the screen.
    _finishLoad();
}

void ContactsScreenViewModel::_finishLoad()
{
    // True when another request came in during the read; that one may have missed the change, so
    // the contacts are read again.
    if (_reloads.finish()) {
        startDetached(_load(), QStringLiteral("contacts.load"));
    }
}

// Rebuilds the full row list from _contacts, the query and the service's current notes and
// avatars. It reads no contacts, so it is cheap enough to run on each change of the query.
void ContactsScreenViewModel::_redraw()
{
    // Before the first successful read there is nothing to show, and the placeholder stays None.
    if (_loading) {
        return;
    }
    ChatService *chat = _service();
    QList<ContactRow> rows;
    // filtered() returns a list of its own, so the loop does not depend on the temporary that
    // ordered() gave it.
    for (const LocalContact &contact : ContactRows::filtered(ContactRows::ordered(_contacts, _ownUin), _query)) {
        ContactRow row;
        row.uin = contact.uin();
        row.title = contact.displayName();
        row.subtitle = ContactRows::subtitle(contact);
        row.online = contact.isOnline();
        row.avatarKind = contact.isBot() ? AppAvatarKind::Bot : AppAvatarKind::Person;
        // Without a service the row keeps its defaults: no note mark and an empty avatar path.
        if (chat) {
            row.privateNote = chat->hasPrivateContactNoteForUin(contact.uin());
            row.avatarPath = chat->avatarPathForUin(contact.uin()).value_or(QString());
        }
        rows.append(std::move(row));
    }
    _model.apply(std::move(rows));
    // Follows apply() because placeholder() depends on the model's row count.
    Q_EMIT changed();
}

// Searches the unfiltered contacts, so one hidden by the query is still found. The pointer leads
// into _contacts and is good only until the next read replaces that list; callers copy the name
// out before anything waits.
const LocalContact *ContactsScreenViewModel::_find(const QString &uin) const
{
    const auto found = std::find_if(_contacts.cbegin(), _contacts.cend(), [&uin](const LocalContact &c) { return c.uin() == uin; });
    return found == _contacts.cend() ? nullptr : &*found;
}

// Shared last step of the flows that open a conversation. They arrive here after a wait, so the
// handle is checked again.
void ContactsScreenViewModel::_pushDialog(qint64 conversationId, const QString &title)
{
    if (!_chat) {
        return;
    }
    AppNavigator::instance().open(QStringLiteral("DialogScreen"),
                                  {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                   {QStringLiteral("conversationId"), conversationId},
                                   {QStringLiteral("title"), title},
                                   {QStringLiteral("selfUin"), _ownUin}});
}

// A UIN that is not among the contacts is ignored.
void ContactsScreenViewModel::openChat(const QString &uin)
{
    const LocalContact *contact = _find(uin);
    if (contact && _service()) {
        startDetached(_openChat(uin.toLongLong(), contact->displayName()), QStringLiteral("contacts.openChat"));
    }
}

// A QCoro task runs at once up to its first wait, so the service that openChat() has just checked
// is still there for the first call. The title is taken by value because the contact it came from
// may be replaced during the wait.
QCoro::Task<> ContactsScreenViewModel::_openChat(qint64 uin, QString title)
{
    QPointer self(this);
    try {
        // Outside the co_await: GCC 12 destroys a braced temporary there twice.
        const StartPmOptions options{.title = title};
        const StartPmResult started = co_await _service()->startPm(uin, options);
        if (self) {
            _pushDialog(started.conversationId, title);
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
        }
    }
}

void ContactsScreenViewModel::openSavedMessages()
{
    if (_service()) {
        startDetached(_openSavedMessages(), QStringLiteral("contacts.savedMessages"));
    }
}

QCoro::Task<> ContactsScreenViewModel::_openSavedMessages()
{
    QPointer self(this);
    try {
        const StartPmResult started = co_await _service()->startSavedMessages();
        if (self) {
            // Saved messages have no contact to name them, so the title is a fixed text, read
            // after the wait in the language active then.
            _pushDialog(started.conversationId, ContactsTexts::savedMessages());
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
        }
    }
}

// Builds the sheet for the contact's present call privacy. When it is blocked, the BlockCalls line
// offers to allow calls while the InvisibleCalls line keeps its normal text. Without a service it
// counts as allow, so both lines show their normal text.
QVariantList ContactsScreenViewModel::actionsFor(const QString &uin) const
{
    const ChatService *chat = _service();
    const ContactCallPrivacy privacy = chat ? chat->contactCallPrivacyForUin(uin) : ContactCallPrivacy::allow;
    // The sheet's order differs from the numeric order of Choice; each line carries its own
    // number, so lines can move without affecting run().
    return {entry(Rename, ContactsTexts::rename()),
            entry(Note, ContactsTexts::note()),
            entry(Delete, ContactsTexts::deleteAction()),
            entry(VoiceCall, ContactsTexts::voiceCall()),
            entry(VideoCall, ContactsTexts::videoCall()),
            entry(OpenChat, ContactsTexts::openChat()),
            entry(BlockCalls, privacy == ContactCallPrivacy::blocked ? ContactsTexts::allowCalls() : ContactsTexts::blockCalls()),
            entry(InvisibleCalls, privacy == ContactCallPrivacy::invisible ? ContactsTexts::disableInvisibility()
                                                                           : ContactsTexts::invisibleCalls())};
}

void ContactsScreenViewModel::run(const QString &uin, int choice)
{
    ChatService *chat = _service();
    const LocalContact *contact = _find(uin);
    if (!chat || !contact) {
        return;
    }
    // Read anew here, so the toggles below act on the current setting and not on the one the sheet
    // was built with.
    const ContactCallPrivacy privacy = chat->contactCallPrivacyForUin(uin);
    switch (choice) {
    case VoiceCall:
    case VideoCall:
        // The coroutine gets 1 for voice and 2 for video and casts it to CallMediaType.
        startDetached(_call(uin.toLongLong(), contact->displayName(), choice == VoiceCall ? 1 : 2),
                      QStringLiteral("contacts.call"));
        break;
    case OpenChat:
        openChat(uin);
        break;
    case BlockCalls:
        // Toggles between blocked and allow. A contact that is invisible becomes blocked, since
        // the two settings share one value and replace each other.
        startDetached(_setPrivacy(uin, privacy == ContactCallPrivacy::blocked ? ContactCallPrivacy::allow
                                                                              : ContactCallPrivacy::blocked),
                      QStringLiteral("contacts.privacy"));
        break;
    case Note:
        startDetached(_editNote(uin, contact->displayName()), QStringLiteral("contacts.note"));
        break;
    case InvisibleCalls:
        startDetached(_setPrivacy(uin, privacy == ContactCallPrivacy::invisible ? ContactCallPrivacy::allow
                                                                                : ContactCallPrivacy::invisible),
                      QStringLiteral("contacts.privacy"));
        break;
    // Rename and Delete end here: they need a dialog first, and the page then calls
    // saveLocalName() or deleteContact().
    default:
        break;
    }
}

// A call belongs to a conversation, so startPm() comes first to supply its id, then the call
// starts, and the calls screen opens only if neither step threw.
QCoro::Task<> ContactsScreenViewModel::_call(qint64 uin, QString title, int mediaType)
{
    QPointer self(this);
    try {
        const StartPmOptions options{.title = title};
        const StartPmResult started = co_await _service()->startPm(uin, options);
        // The screen or the session may have ended while the conversation was being opened.
        if (!self || !_service()) {
            co_return;
        }
        co_await _service()->startCall(started.conversationId, CallMediaType(mediaType));
        if (self && _chat) {
            AppNavigator::instance().open(AppNavigator::callsScreen, {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())}});
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
        }
    }
}

// The UIN is taken by value because the coroutine outlives the caller's string.
QCoro::Task<> ContactsScreenViewModel::_setPrivacy(QString uin, ContactCallPrivacy privacy)
{
    QPointer self(this);
    try {
        co_await _service()->setContactCallPrivacy(uin, privacy);
    } catch (...) {
        // The flow shows nothing when it fails.
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The notice names the setting now in force, so going back to allow reads the same from
    // blocked and from invisible.
    switch (privacy) {
    case ContactCallPrivacy::invisible:
        Q_EMIT notice(ContactsTexts::callsHidden());
        break;
    case ContactCallPrivacy::blocked:
        Q_EMIT notice(ContactsTexts::callsBlocked());
        break;
    case ContactCallPrivacy::allow:
        Q_EMIT notice(ContactsTexts::callPrivacyReset());
        break;
    }
    _redraw();
}

// An unknown UIN gives an empty map. A contact without a local name gives an empty localName, so
// the page can tell it from the server's name.
QVariantMap ContactsScreenViewModel::namesOf(const QString &uin) const
{
    const LocalContact *contact = _find(uin);
    if (!contact) {
        return {};
    }
    return {{QStringLiteral("localName"), contact->localDisplayName().value_or(QString()).trimmed()},
            {QStringLiteral("serverName"), contact->serverDisplayName()}};
}

void ContactsScreenViewModel::saveLocalName(const QString &uin, const QString &text)
{
    if (!_service()) {
        return;
    }
    const QString trimmed = text.trimmed();
    // Blank text means "no local name": "  Ann " is saved as "Ann", while "   " is passed on as
    // nullopt.
    startDetached(_saveLocalName(uin, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed)),
                  QStringLiteral("contacts.rename"));
}

// A failure ends the flow without a notice; otherwise the notice tells a saved name from a reset
// one by whether name holds a value.
QCoro::Task<> ContactsScreenViewModel::_saveLocalName(QString uin, std::optional<QString> name)
{
    QPointer self(this);
    try {
        co_await _service()->setContactLocalDisplayName(uin, name);
    } catch (...) {
        co_return;
    }
    if (self) {
        Q_EMIT notice(name ? ContactsTexts::contactNameSaved() : ContactsTexts::contactNameReset());
    }
}

// Waits for the note dialog in the middle of the flow. The view model creates the dialog object
// and asks the page to show it, then stores or deletes the note according to the answer.
QCoro::Task<> ContactsScreenViewModel::_editNote(QString uin, QString name)
{
    QPointer self(this);
    const auto existing = _service()->privateContactNoteForUin(uin);
    // A contact without a note passes nullopt, not an empty text. The dialog object is a child of
    // this view model and goes away with it at the latest.
    auto *dialog = new PrivateContactNoteDialogViewModel(existing ? std::optional(existing->text()) : std::nullopt,
                                                         std::move(name), this);
    // The wait is prepared before the page hears of the dialog, so that an answer given at once is
    // not missed.
    auto answer = awaitDialogResult(dialog);
    Q_EMIT noteDialogRequested(dialog);
    const auto result = co_await std::move(answer);
    // A dialog closed without a result changes nothing.
    if (!self || !result || !_service()) {
        co_return;
    }
    const bool remove = result->action == PrivateContactNoteDialogAction::remove;
    try {
        if (remove) {
            co_await _service()->deletePrivateContactNote(uin);
        } else {
            // An answer without text is stored as an empty string.
            co_await _service()->setPrivateContactNote(uin, result->text.value_or(QString()));
        }
    } catch (...) {
        co_return;
    }
    // Stands outside the self check because the sound needs nothing from the screen and may play
    // after it has closed.
    if (remove) {
        startDetached(SoundService::instance().playTrash(), QStringLiteral("contacts.trashSound"));
    }
    if (self) {
        Q_EMIT notice(remove ? ContactsTexts::noteDeleted() : ContactsTexts::noteSaved());
    }
}

QString ContactsScreenViewModel::deleteQuestion(const QString &uin) const
{
    const LocalContact *contact = _find(uin);
    // Falls back to the UIN itself when the contact is no longer in the list.
    return ContactsTexts::deleteThisChat() + QLatin1Char('\n') + (contact ? contact->displayName() : uin);
}

void ContactsScreenViewModel::deleteContact(const QString &uin)
{
    if (!_service()) {
        // The page gets its answer even when nothing could be started.
        Q_EMIT deleteFinished(uin, false);
        return;
    }
    startDetached(_delete(uin), QStringLiteral("contacts.delete"));
}

// As long as this object lives, each outcome emits deleteFinished once: false after an exception
// or a refusal, true after a removal. The page relies on it to settle the swiped row.
QCoro::Task<> ContactsScreenViewModel::_delete(QString uin)
{
    QPointer self(this);
    bool removed = false;
    try {
        removed = co_await _service()->removeContact(uin.toLongLong());
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
            Q_EMIT deleteFinished(uin, false);
        }
        co_return;
    }
    // A contact the server did not remove stays, so its swiped row comes back.
    if (removed) {
        startDetached(SoundService::instance().playTrash(), QStringLiteral("contacts.trashSound"));
    }
    if (self) {
        Q_EMIT deleteFinished(uin, removed);
    }
}

// Parses the text again by the rule isValidInput() uses; text that names nobody is ignored.
void ContactsScreenViewModel::submitInput(const QString &text, bool openChat)
{
    const std::optional<ContactIntent> intent = ContactIntent::parse(text);
    if (intent && _service()) {
        startDetached(_submit(*intent, openChat), QStringLiteral("contacts.add"));
    }
}

// Adds a contact or opens a chat from typed input. A username is first resolved to a UIN, after
// which both kinds of input take the same path.
QCoro::Task<> ContactsScreenViewModel::_submit(ContactIntent intent, bool openChat)
{
    QPointer self(this);
    try {
        // Stays 0 only until the lookup below fills it in for a username.
        qint64 uin = intent.uin.value_or(0);
        std::optional<QString> title;
        if (intent.username) {
            const std::optional<ContactInfo> found = co_await _service()->lookupUserByUsername(*intent.username);
            if (!self) {
                co_return;
            }
            if (!found) {
                Q_EMIT notice(ContactsTexts::userNotFound());
                // The early return skips the reload at the end, so it is requested here.
                _requestLoad();
                co_return;
            }
            uin = found->uin;
            title = found->displayName;
        }
        // The lookup may have waited, and the session can have ended meanwhile.
        if (!_service()) {
            co_return;
        }
        if (!openChat) {
            const bool added = co_await _service()->addContact(uin);
            if (!self) {
                co_return;
            }
            // A false result is an answer, not an exception, and is shown as denied permission.
            Q_EMIT notice(added ? ContactsTexts::contactAdded() : ContactsTexts::permissionDenied());
        } else {
            const StartPmResult started = co_await _service()->startPm(uin);
            if (!self) {
                co_return;
            }
            // Only a username lookup supplies a name; after a typed UIN the title is the UIN label
            // of the peer that startPm() returned.
            _pushDialog(started.conversationId, title.value_or(ContactsTexts::uinLabel(QString::number(started.peerUin))));
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
        }
    }
    // Reached after success and after a caught exception alike, so the list is read again in both
    // cases.
    if (self) {
        _requestLoad();
    }
}
