#pragma once

#include "db/LocalMessage.h"

#include <QString>

#include <optional>
#include <utility>

// One message found by a global search, with what the result row shows of its conversation. Immutable.
class LocalMessageSearchHit
{
public:
    struct Fields
    {
        LocalMessage message{};
        qint64 conversationId = 0;
        int conversationType = 0;
        QString conversationTitle{};
        std::optional<QString> peerUin{};
        std::optional<QString> conversationAvatarRef{};
        std::optional<QString> conversationAvatarPath{};
        QString previewText{};
        // The sender's name as the user's contacts know it; none for someone not among them.
        std::optional<QString> senderName{};

        bool operator==(const Fields &) const = default;
    };

    LocalMessageSearchHit() = default;
    explicit LocalMessageSearchHit(Fields fields) : _fields(std::move(fields)) {}

    const LocalMessage &message() const { return _fields.message; }
    qint64 conversationId() const { return _fields.conversationId; }
    int conversationType() const { return _fields.conversationType; }
    const QString &conversationTitle() const { return _fields.conversationTitle; }
    const std::optional<QString> &peerUin() const { return _fields.peerUin; }
    const std::optional<QString> &conversationAvatarRef() const { return _fields.conversationAvatarRef; }
    const std::optional<QString> &conversationAvatarPath() const { return _fields.conversationAvatarPath; }
    const QString &previewText() const { return _fields.previewText; }
    const std::optional<QString> &senderName() const { return _fields.senderName; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalMessageSearchHit &) const = default;

private:
    Fields _fields;
};
