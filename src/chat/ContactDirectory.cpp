/*
 * Turns contact edits and user lookups into queued server requests, then carries the answers into
 * the local store, the avatars and the announcements. Requests go through _ask(), or through its
 * variant that turns code 11 into an empty result. After a wait on the server or the store, the
 * context is checked again before more state is touched, and announcements follow the writes they
 * report. startPm() builds on the rest: it stores the conversation, looks the peer up and leaves
 * adding the contact to a detached run.
 */
#include "chat/ContactDirectory.h"

#include "platform/AsyncTask.h"
#include "protocol/ContactRequests.h"

namespace {

using ClientPtr = RequestQueue::ClientPtr;

constexpr int userNotFound = 11;

} // namespace

ContactDirectory::ContactDirectory(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(std::move(context)), _parts(std::move(parts))
{}

// Checks the context after the reply, so callers can use the store straight away without a check
// of their own.
template<typename T>
QCoro::Task<T> ContactDirectory::_ask(RequestQueue::Action<T> action)
{
    const auto self = shared_from_this();
    T reply = co_await _parts.queue->run(action);
    _context->ensureActive();
    co_return reply;
}

// Code 11 leaves the reply empty; another code, say 12, is rethrown, and so is what ensureActive()
// throws.
template<typename T>
QCoro::Task<std::optional<T>> ContactDirectory::_askUnlessUserNotFound(RequestQueue::Action<T> action)
{
    const auto self = shared_from_this();
    std::optional<T> reply;
    try {
        reply = co_await _ask(action);
    } catch (const TalvoProtocolException &e) {
        if (e.code() != userNotFound) {
            throw;
        }
    }
    co_return reply;
}

// A refusal ends here with nothing stored or announced. If the server accepts but the lookup finds
// nobody, the result is still true and contacts are announced, though no contact was written.
QCoro::Task<bool> ContactDirectory::addContact(qint64 uin)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const RequestQueue::Action<bool> add = [uin](ClientPtr client) {
        return ContactRequests::updateContact(*client, ContactRequests::addContact, uin);
    };
    if (!co_await _ask(add)) {
        co_return false;
    }
    const RequestQueue::Action<ContactInfo> lookUp = [uin](ClientPtr client) {
        return ContactRequests::lookupUser(*client, uin);
    };
    const std::optional<ContactInfo> user = co_await _askUnlessUserNotFound(lookUp);
    if (user) {
        const QString uinText = QString::number(user->uin);
        _parts.avatars->primeUserAvatar(uinText, user->avatarRef);
        co_await context.store().upsertContact(uinText, user->displayName, user->username, user->isBot,
                                               user->isOnline, user->lastSeenAt);
        context.ensureActive();
    }
    context.announceContacts();
    co_return true;
}

QCoro::Task<bool> ContactDirectory::removeContact(qint64 uin)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const RequestQueue::Action<bool> remove = [uin](ClientPtr client) {
        return ContactRequests::updateContact(*client, ContactRequests::removeContact, uin);
    };
    bool removed = false;
    try {
        removed = co_await _ask(remove);
    } catch (const TalvoProtocolException &e) {
        if (e.code() != userNotFound) {
            throw;
        }
        removed = true; // the server no longer knows the user: nothing is left to keep
    }
    // The stored contact goes only after the server's answer: a refusal or another error leaves it
    // in place.
    if (removed) {
        co_await context.store().deleteContact(QString::number(uin));
        context.ensureActive();
        context.announceContacts();
    }
    co_return removed;
}

// Only the store is asked whether the contact exists. The UIN must be decimal text, since
// toLongLong() gives 0 for anything else.
QCoro::Task<> ContactDirectory::ensureContact(QString uin)
{
    const auto self = shared_from_this();
    const std::optional<LocalContact> stored = co_await _context->store().getContact(uin);
    _context->ensureActive();
    if (!stored) {
        co_await addContact(uin.toLongLong());
    }
}

QCoro::Task<> ContactDirectory::setContactLocalDisplayName(QString uin, std::optional<QString> name)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    co_await context.store().setContactLocalDisplayName(uin, name);
    context.ensureActive();
    // Read back after the write, because the call needs the name the contact now shows, and the
    // argument may be empty.
    const std::optional<LocalContact> contact = co_await context.store().getContact(uin);
    context.ensureActive();
    if (contact) {
        _parts.callPeerRetitle->retitlePeer(uin, contact->displayName());
    }
    context.announceContacts();
    context.announceConversations();
    context.announceCallHistory();
}

QCoro::Task<std::optional<ContactInfo>> ContactDirectory::lookupUser(qint64 uin)
{
    const auto self = shared_from_this();
    const RequestQueue::Action<ContactInfo> lookUp = [uin](ClientPtr client) {
        return ContactRequests::lookupUser(*client, uin);
    };
    const std::optional<ContactInfo> user = co_await _askUnlessUserNotFound(lookUp);
    // Nobody found clears the avatar stored for the UIN.
    _parts.avatars->primeUserAvatar(QString::number(uin), user ? user->avatarRef : std::nullopt);
    co_return user;
}

// Unlike lookupUser(), finding nobody leaves the avatars alone: there is no UIN to clear one for.
QCoro::Task<std::optional<ContactInfo>> ContactDirectory::lookupUserByUsername(QString username)
{
    const auto self = shared_from_this();
    const RequestQueue::Action<ContactInfo> lookUp = [username](ClientPtr client) {
        return ContactRequests::lookupUserByUsername(*client, username);
    };
    const std::optional<ContactInfo> user = co_await _askUnlessUserNotFound(lookUp);
    if (user) {
        _parts.avatars->primeUserAvatar(QString::number(user->uin), user->avatarRef);
    }
    co_return user;
}

QCoro::Task<StartPmResult> ContactDirectory::startPm(qint64 uin, std::optional<QString> title)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const RequestQueue::Action<StartPmResult> start = [uin](ClientPtr client) {
        return ContactRequests::startPm(*client, uin);
    };
    const StartPmResult started = co_await _ask(start);
    ConversationUpsert options;
    options.peerUin = QString::number(started.peerUin);
    options.isBot = started.isBot;
    options.touchUpdatedAt = false;
    co_await context.store().upsertConversation(started.conversationId, title, LocalConversation::typePrivate, options);
    context.ensureActive();
    co_await _parts.security->refreshPmSecurityState(started.conversationId);
    context.ensureActive();
    context.announceConversations();
    const QString uinText = QString::number(uin);
    // The conversation is already stored and announced here, so a failing lookup reaches the
    // caller but undoes nothing. Adding the contact is not waited for.
    if (uinText != context.session().uin) {
        co_await lookupUser(uin);
        startEnsuringContact(uinText);
    }
    co_return started;
}

// A private conversation with oneself: for the session UIN "1005", startPm() gets 1005, turns it
// back into "1005", finds it equal and skips the lookup and the contact.
QCoro::Task<StartPmResult> ContactDirectory::startSavedMessages()
{
    return startPm(_context->session().uin.toLongLong(), std::nullopt);
}

// The shared pointer passed along keeps the directory alive until the detached run ends.
void ContactDirectory::startEnsuringContact(QString uin)
{
    startDetached(_ensureContactLogged(shared_from_this(), std::move(uin)), QStringLiteral("ensureContact"));
}

// Returns a copy, so later changes to the presence map do not reach the caller.
std::optional<PresenceEvent> ContactDirectory::presenceForUin(const QString &uin) const
{
    const auto it = _context->presence.constFind(uin);
    return it == _context->presence.cend() ? std::nullopt : std::optional<PresenceEvent>(*it);
}

QCoro::Task<> ContactDirectory::_ensureContactLogged(std::shared_ptr<ContactDirectory> self, QString uin)
{
    try {
        co_await self->ensureContact(uin);
    } catch (...) {
        // Nobody awaits this run, so errors stop here; after disposal they are dropped without a
        // log line.
        if (!self->_context->isDisposed()) {
            qCWarning(logChat).noquote() << logLine(
                QStringLiteral("ensureContact failed"),
                {{QStringLiteral("peer"), uin}, {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}
