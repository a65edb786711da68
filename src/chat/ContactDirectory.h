#pragma once

#include "chat/AvatarPriming.h"
#include "chat/CallPeerRetitle.h"
#include "chat/ChatContext.h"
#include "chat/ConversationSecurity.h"
#include "chat/RequestQueue.h"
#include "protocol/ContactMessages.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The user's contacts and the other users the screens look up or open a private conversation
// with: each server step is one request of the queue, then the store is updated and the change
// announced. Server failures reach the caller; only "user not found" (code 11) counts as an answer
// where one is expected (a removal is then done, a lookup finds nobody).
class ContactDirectory : public std::enable_shared_from_this<ContactDirectory>
{
public:
    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<ConversationSecurity> security;
        std::shared_ptr<AvatarPriming> avatars;
        std::shared_ptr<CallPeerRetitle> callPeerRetitle;
    };

    ContactDirectory(std::shared_ptr<ChatContext> context, Parts parts);

    // Whether the server accepted; an accepted contact is looked up and stored (when found).
    QCoro::Task<bool> addContact(qint64 uin);
    // Whether the contact is gone.
    QCoro::Task<bool> removeContact(qint64 uin);
    // Adds the user as a contact unless stored as one already.
    QCoro::Task<> ensureContact(QString uin);
    // The same, left to run; a failure is logged.
    void startEnsuringContact(QString uin);
    // Stores the name given on this device (none resets it); the active call with that user takes
    // the contact's new name.
    QCoro::Task<> setContactLocalDisplayName(QString uin, std::optional<QString> name);

    // None when the server knows no such user.
    QCoro::Task<std::optional<ContactInfo>> lookupUser(qint64 uin);
    QCoro::Task<std::optional<ContactInfo>> lookupUserByUsername(QString username);

    // Opens the private conversation on the server and stores it; for another user, the user is
    // looked up and made a contact.
    QCoro::Task<StartPmResult> startPm(qint64 uin, std::optional<QString> title);
    QCoro::Task<StartPmResult> startSavedMessages();

    // The last presence of the user seen in this session.
    std::optional<PresenceEvent> presenceForUin(const QString &uin) const;

private:
    template<typename T>
    QCoro::Task<T> _ask(RequestQueue::Action<T> action);
    // None when the server answers "user not found".
    template<typename T>
    QCoro::Task<std::optional<T>> _askUnlessUserNotFound(RequestQueue::Action<T> action);
    static QCoro::Task<> _ensureContactLogged(std::shared_ptr<ContactDirectory> self, QString uin);

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
};
