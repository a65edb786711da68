/*
 * Answers requests about users, contacts, call privacy, the conversation list and the caller's own
 * profile. The methods keep no state between requests: they check the input, read or change the
 * shared store and encode the result as reply fields. Refusals are thrown, so a failed check
 * leaves the method before its reply is built. updateProfile() is the one that also sends pushes,
 * to the accounts that show the changed profile.
 */
#include "server/rules/ContactRules.h"

#include "protocol/FrameType.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"
#include "server/ReplyEncoder.h"
#include "server/ServerRefusal.h"
#include "server/ServerStore.h"

namespace devserver {

ContactRules::ContactRules(ServerStore &store, PresenceLookup presence) : _store(store), _presence(std::move(presence)) {}

const UserProfile &ContactRules::_requireUser(qint64 uin) const
{
    if (const UserProfile *profile = _store.profile(uin)) {
        return *profile;
    }
    throw ServerRefusal::userNotFound();
}

RequestOutcome ContactRules::lookupUser(const Caller &, qint64 uin, const std::optional<QString> &username)
{
    // The name counts just when uin is 0: a request with uin 5 and a name looks up 5 and ignores
    // the name. With neither, 0 goes through _requireUser() like another number.
    if (uin == 0 && username) {
        const UserProfile *profile = _store.users().findByUsername(*username);
        if (!profile) {
            throw ServerRefusal::userNotFound();
        }
        return RequestOutcome::replied(ReplyEncoder::user(*profile));
    }
    return RequestOutcome::replied(ReplyEncoder::user(_requireUser(uin)));
}

RequestOutcome ContactRules::updateContact(const Caller &caller, int action, qint64 uin)
{
    bool changed = false;
    switch (action) {
    case 1:
        _requireUser(uin);
        changed = _store.contacts().add(caller.uin, uin);
        break;
    case 2:
        // Removal comes before the user check, so a contact whose account is gone can still be
        // removed. If nothing was removed, an unknown number is refused, while an existing user
        // who was no contact gets a reply with the flag false.
        changed = _store.contacts().remove(caller.uin, uin);
        if (!changed) {
            _requireUser(uin);
        }
        break;
    default:
        throw ServerRefusal::malformed(QStringLiteral("Unknown contact action %1.").arg(action));
    }
    return RequestOutcome::replied({{4, TlvValue::flag(changed)}});
}

RequestOutcome ContactRules::listContacts(const Caller &caller)
{
    QList<QByteArray> items;
    for (const qint64 uin : _store.contacts().contactsOf(caller.uin)) {
        // Contacts without a profile are left out of the list rather than failing the whole
        // request. Presence comes from the lookup given to the constructor, or from the store if
        // there is none.
        if (const UserProfile *profile = _store.profile(uin)) {
            items.append(ReplyEncoder::contactItem(*profile, _presence ? _presence(uin) : _store.presenceOf(uin)));
        }
    }
    return RequestOutcome::replied({{3, TlvValue::encodeEmbeddedList(items)}});
}

RequestOutcome ContactRules::setCallPrivacyPolicy(const Caller &caller, qint64 uin, int policy)
{
    if (policy < 0 || policy > 2) {
        throw ServerRefusal::malformed(QStringLiteral("Unknown call privacy policy %1.").arg(policy));
    }
    // The policy may be set for an existing user who is not a contact.
    _requireUser(uin);
    _store.contacts().setCallPrivacy(caller.uin, uin, policy);
    return RequestOutcome::replied({});
}

RequestOutcome ContactRules::listCallPrivacyPolicies(const Caller &caller)
{
    QList<QByteArray> items;
    for (const auto &[uin, policy] : _store.contacts().callPrivacyOf(caller.uin)) {
        items.append(ReplyEncoder::callPrivacyItem(uin, policy));
    }
    return RequestOutcome::replied({{2, TlvValue::encodeEmbeddedList(items)}});
}

RequestOutcome ContactRules::listConversations(const Caller &caller)
{
    ConversationStore &conversations = _store.conversations();
    QList<QByteArray> items;
    for (const ServerConversation *c : conversations.rosterOf(caller.uin)) {
        // A deleted account is nobody's peer: its private conversations name none, which is how a
        // reader tells that the account is gone.
        const UserProfile *peer = nullptr;
        if (const auto peerUin = c->peerOf(caller.uin)) {
            peer = _store.profile(*peerUin);
        }
        std::optional<int> role;
        if (c->isGroupOrChannel()) {
            // This relies on the roster listing just those groups and channels that have the
            // caller as a member. Private conversations leave the role unset.
            role = c->member(caller.uin)->role;
        }
        items.append(ReplyEncoder::rosterItem(*c, peer, role, conversations.canPost(*c, caller.uin)));
    }
    return RequestOutcome::replied({{3, TlvValue::encodeEmbeddedList(items)}});
}

RequestOutcome ContactRules::startPm(const Caller &caller, qint64 peerUin)
{
    const UserProfile &peer = _requireUser(peerUin);
    ServerConversation &conversation = _store.conversations().privateConversation(caller.uin, peerUin);
    // Undoes the hiding done by deleteConversation(), so the conversation can be listed for the
    // caller again.
    conversation.hiddenFor.remove(caller.uin);
    return RequestOutcome::replied({{2, ReplyEncoder::id(conversation.id)}, {3, ReplyEncoder::id(peerUin)},
                                    {4, TlvValue::flag(peer.isBot)}});
}

RequestOutcome ContactRules::deleteConversation(const Caller &caller, qint64 conversationId)
{
    ServerConversation &conversation = _store.conversations().requireReadable(conversationId, caller.uin);
    if (conversation.isGroupOrChannel()) {
        // Groups and channels are left, not deleted, by their members.
        throw ServerRefusal::permissionDenied();
    }
    // Deletion is one-sided: the conversation is hidden and its messages cleared for the caller's
    // account, and the peer's side is not touched. No push goes out, so the caller's other devices
    // are not told here.
    conversation.hiddenFor.insert(caller.uin);
    _store.messages().clearFor(conversationId, caller.uin);
    return RequestOutcome::replied({});
}

RequestOutcome ContactRules::updateProfile(const Caller &caller, const ProfileChanges &changes)
{
    // The update runs first, so the event below carries the new values.
    const UserProfile &profile = _store.users().updateProfile(caller.uin, changes.displayName, changes.username,
                                                             changes.avatarRef);
    // Whoever shows this account somewhere: its own devices, the accounts that keep it as a
    // contact and its private conversation peers.
    QList<qint64> audience{caller.uin};
    auto addAccount = [&audience](qint64 uin) {
        // An account can be found twice, for example as the owner of a contact and as a private
        // peer, but must get the event once. As the list starts with the caller, a conversation
        // with oneself adds nothing.
        if (!audience.contains(uin)) {
            audience.append(uin);
        }
    };
    for (const qint64 owner : _store.contacts().ownersOf(caller.uin)) {
        addAccount(owner);
    }
    for (const ServerConversation *c : _store.conversations().rosterOf(caller.uin)) {
        if (const auto peer = c->peerOf(caller.uin)) {
            addAccount(*peer);
        }
    }
    const ProfileNotifyEvent event{profile.uin, profile.displayName, profile.username, profile.avatarRef};
    // The acting device is left out because the reply already confirms its change.
    return RequestOutcome::replied({}, {ServerPush::toAccounts(FrameType::profileNotify, PushEncoder::profileNotify(event),
                                                              audience, caller.deviceId)});
}

} // namespace devserver
