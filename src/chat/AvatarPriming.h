#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Starts the download of an avatar by its reference, without waiting for it; the sync calls it for
// every contact, peer and group or channel it stores.
class AvatarPriming
{
public:
    virtual ~AvatarPriming() = default;
    // A missing reference clears the user's stored avatar.
    virtual void primeUserAvatar(QString uin, std::optional<QString> avatarRef) = 0;
    virtual void primeConversationAvatar(qint64 conversationId, std::optional<QString> avatarRef) = 0;
    // The same for every group and channel of a roster at once.
    virtual void primeConversationAvatars(QList<std::pair<qint64, std::optional<QString>>> avatars)
    {
        for (auto &[conversationId, avatarRef] : avatars) {
            primeConversationAvatar(conversationId, std::move(avatarRef));
        }
    }
};
