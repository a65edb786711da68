#pragma once

#include "chat/AvatarPriming.h"
#include "chat/ChatContext.h"
#include "chat/MediaRequestRunner.h"
#include "chat/RequestQueue.h"
#include "db/LocalConversation.h"
#include "db/LocalUserAvatar.h"
#include "platform/KeyedSharedRuns.h"
#include "protocol/ContactMessages.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

// The avatars of people, groups and channels as local files, and the user's own avatar and
// profile. Path queries are synchronous and answer from memory; whatever is missing (the stored
// record, the download of a reference) starts in the background, one download per person or
// conversation at a time, and the lists are announced when a file arrives. A newer reference that
// arrives while an older one downloads wins. A failed download is not started again by path
// queries for the same reference for a minute, since screens ask on every rebuild.
class AvatarCache : public AvatarPriming, public std::enable_shared_from_this<AvatarCache>
{
public:
    static constexpr qint64 failedDownloadPauseMs = 60'000;

    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<MediaRequestRunner> runner;
    };

    AvatarCache(std::shared_ptr<ChatContext> context, Parts parts);

    void primeUserAvatar(QString uin, std::optional<QString> avatarRef) override;
    void primeConversationAvatar(qint64 conversationId, std::optional<QString> avatarRef) override;
    // From one read of the stored conversations rather than one read each.
    void primeConversationAvatars(QList<std::pair<qint64, std::optional<QString>>> avatars) override;
    // The same, awaited: a new reference is downloaded, a missing one clears the stored avatar.
    QCoro::Task<> primeUser(std::optional<QString> avatarRef, QString uin);
    QCoro::Task<> primeConversation(std::optional<QString> avatarRef, qint64 conversationId);

    std::optional<QString> avatarPathForUin(const QString &uin, std::optional<QString> avatarRefHint = std::nullopt);
    std::optional<QString> avatarPathForConversation(const std::optional<LocalConversation> &conversation);

    QCoro::Task<> updateConversationAvatarFromFile(qint64 conversationId, QString file, bool channel);
    QCoro::Task<> clearConversationAvatar(qint64 conversationId, bool channel);
    QCoro::Task<> updateSelfAvatarFromFile(QString file);
    QCoro::Task<> clearSelfAvatar();
    // Sends only the values given; an avatar reference given (also an empty one) is primed.
    QCoro::Task<> updateProfile(ProfileChanges changes);

    // A picture's MIME type from its leading bytes, else its name; "image/jpeg" when neither says.
    static QString imageMimeType(const QString &path, const QByteArray &head);

private:
    QCoro::Task<> _primeConversations(QList<std::pair<qint64, std::optional<QString>>> avatars);
    // primeConversation once the conversation's row (none: not stored) is read.
    QCoro::Task<> _primeConversationRow(QString avatarRef, qint64 conversationId,
                                        std::optional<LocalConversation> conversation);
    QCoro::Task<> _downloadUser(QString avatarRef, QString uin);
    QCoro::Task<> _downloadConversation(QString avatarRef, qint64 conversationId);
    // The stored ref changes first (old file and cache folder go), then the download.
    QCoro::Task<> _replaceConversationAvatar(QString avatarRef, qint64 conversationId, LocalConversation stored);
    QCoro::Task<> _loadStoredAvatar(QString uin);
    QCoro::Task<> _readStoredAvatar(QString uin);
    QCoro::Task<std::optional<LocalUserAvatar>> _knownRecord(QString uin);
    // Whether a path query may start a download of the reference now.
    bool _mayRetry(const QString &avatarRef) const;
    void _evictLater(const std::optional<QString> &avatarRef);
    void _announce();

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
    QHash<QString, LocalUserAvatar> _userAvatars;
    // Users whose stored record was read once; every later write goes through this cache, so a
    // user read without one has none and lists need not ask the database again on every row.
    QSet<QString> _storedAvatarRead;
    KeyedSharedRuns<void> _userAvatarLoads;
    KeyedSharedRuns<void> _conversationAvatarLoads;
    QHash<QString, qint64> _failedAtMs;
};
