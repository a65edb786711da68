#pragma once

#include "db/LocalReactionSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One stored message with its reactions summed up for the viewing user. Immutable.
class LocalMessage
{
public:
    // The kind of a message of a private conversation's history that came without a copy for this
    // device (sent before the device was linked, or to the user's other devices only): its place
    // is kept so that the conversation can say why nothing shows there. Never sent; a copy that
    // comes later takes the row over.
    static constexpr int withoutCopyHere = 100;

    struct Fields
    {
        qint64 messageId = 0;
        qint64 conversationId = 0;
        qint64 seq = 0;
        QString senderUin{};
        int contentType = 0;
        std::optional<QString> textContent{};
        std::optional<QString> mediaRef{};
        std::optional<qint64> replyTo{};
        std::optional<qint64> forwardFromMessageId{};
        std::optional<QString> forwardAuthorUin{};
        std::optional<qint64> forwardSourceConversationId{};
        std::optional<int> forwardSourceConversationType{};
        std::optional<QString> forwardSourceConversationTitle{};
        std::optional<QString> linkPreviewUrl{};
        std::optional<QString> linkPreviewTitle{};
        std::optional<QString> linkPreviewDescription{};
        std::optional<QString> linkPreviewSiteName{};
        std::optional<QString> linkPreviewImageRef{};
        qint64 createdAtMs = 0;
        int editVersion = 0;
        std::optional<qint64> editedAtMs{};
        bool delivered = false;
        bool readByPeer = false;
        QList<LocalReactionSummary> reactions{};

        bool operator==(const Fields &) const = default;
    };

    LocalMessage() = default;
    explicit LocalMessage(Fields fields) : _fields(std::move(fields)) {}

    qint64 messageId() const { return _fields.messageId; }
    qint64 conversationId() const { return _fields.conversationId; }
    qint64 seq() const { return _fields.seq; }
    const QString &senderUin() const { return _fields.senderUin; }
    int contentType() const { return _fields.contentType; }
    const std::optional<QString> &textContent() const { return _fields.textContent; }
    const std::optional<QString> &mediaRef() const { return _fields.mediaRef; }
    const std::optional<qint64> &replyTo() const { return _fields.replyTo; }
    const std::optional<qint64> &forwardFromMessageId() const { return _fields.forwardFromMessageId; }
    const std::optional<QString> &forwardAuthorUin() const { return _fields.forwardAuthorUin; }
    const std::optional<qint64> &forwardSourceConversationId() const { return _fields.forwardSourceConversationId; }
    const std::optional<int> &forwardSourceConversationType() const { return _fields.forwardSourceConversationType; }
    const std::optional<QString> &forwardSourceConversationTitle() const
    {
        return _fields.forwardSourceConversationTitle;
    }
    const std::optional<QString> &linkPreviewUrl() const { return _fields.linkPreviewUrl; }
    const std::optional<QString> &linkPreviewTitle() const { return _fields.linkPreviewTitle; }
    const std::optional<QString> &linkPreviewDescription() const { return _fields.linkPreviewDescription; }
    const std::optional<QString> &linkPreviewSiteName() const { return _fields.linkPreviewSiteName; }
    const std::optional<QString> &linkPreviewImageRef() const { return _fields.linkPreviewImageRef; }
    // As a local date-time.
    QDateTime createdAt() const { return QDateTime::fromMSecsSinceEpoch(_fields.createdAtMs); }
    qint64 createdAtMs() const { return _fields.createdAtMs; }
    int editVersion() const { return _fields.editVersion; }
    // As a local date-time.
    std::optional<QDateTime> editedAt() const
    {
        return _fields.editedAtMs ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*_fields.editedAtMs))
                                  : std::nullopt;
    }
    const std::optional<qint64> &editedAtMs() const { return _fields.editedAtMs; }
    bool delivered() const { return _fields.delivered; }
    bool readByPeer() const { return _fields.readByPeer; }
    const QList<LocalReactionSummary> &reactions() const { return _fields.reactions; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalMessage &) const = default;

private:
    Fields _fields;
};
