#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

// One conversation known locally: private, group, channel or task. Immutable. Times are kept
// in epoch milliseconds, as stored, and become local date-times when asked for.
class LocalConversation
{
public:
    struct Fields
    {
        qint64 conversationId = 0;
        // 0 private, 1 group, 2 channel, 3 task.
        int type = 0;
        std::optional<QString> peerUin{};
        std::optional<QString> title{};
        std::optional<QString> avatarRef{};
        std::optional<QString> avatarPath{};
        // The text of the last message, or one of the markers for images, videos and voice notes.
        std::optional<QString> lastMessageText{};
        std::optional<qint64> lastMessageSeq{};
        std::optional<qint64> lastMessageAtMs{};
        int unreadCount = 0;
        std::optional<int> channelRole{};
        std::optional<int> groupRole{};
        bool canSendMessages = true;
        bool isBot = false;
        bool e2eEnabled = false;
        std::optional<QString> e2eSafetyNumber{};
        bool e2eKeyChanged = false;
        std::optional<qint64> parentConversationId{};
        std::optional<QString> taskOwnerUin{};
        std::optional<QString> taskAssigneeUin{};
        // 2 in progress, 3 done, 4 cancelled, anything else open.
        std::optional<int> taskStatus{};
        std::optional<qint64> taskDueAtMs{};
        std::optional<QString> taskDescription{};
        std::optional<qint64> taskSourceMessageId{};

        bool operator==(const Fields &) const = default;
    };

    static constexpr int typePrivate = 0;
    static constexpr int typeGroup = 1;
    static constexpr int typeChannel = 2;
    static constexpr int typeTask = 3;

    LocalConversation() = default;
    explicit LocalConversation(Fields fields) : _fields(std::move(fields)) {}

    qint64 conversationId() const { return _fields.conversationId; }
    int type() const { return _fields.type; }
    const std::optional<QString> &peerUin() const { return _fields.peerUin; }
    const std::optional<QString> &title() const { return _fields.title; }
    const std::optional<QString> &avatarRef() const { return _fields.avatarRef; }
    const std::optional<QString> &avatarPath() const { return _fields.avatarPath; }
    const std::optional<QString> &lastMessageText() const { return _fields.lastMessageText; }
    const std::optional<qint64> &lastMessageSeq() const { return _fields.lastMessageSeq; }
    // As a local date-time.
    std::optional<QDateTime> lastMessageAt() const
    {
        return _fields.lastMessageAtMs
            ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*_fields.lastMessageAtMs))
            : std::nullopt;
    }
    const std::optional<qint64> &lastMessageAtMs() const { return _fields.lastMessageAtMs; }
    int unreadCount() const { return _fields.unreadCount; }
    const std::optional<int> &channelRole() const { return _fields.channelRole; }
    const std::optional<int> &groupRole() const { return _fields.groupRole; }
    bool canSendMessages() const { return _fields.canSendMessages; }
    bool isBot() const { return _fields.isBot; }
    bool e2eEnabled() const { return _fields.e2eEnabled; }
    const std::optional<QString> &e2eSafetyNumber() const { return _fields.e2eSafetyNumber; }
    bool e2eKeyChanged() const { return _fields.e2eKeyChanged; }
    const std::optional<qint64> &parentConversationId() const { return _fields.parentConversationId; }
    const std::optional<QString> &taskOwnerUin() const { return _fields.taskOwnerUin; }
    const std::optional<QString> &taskAssigneeUin() const { return _fields.taskAssigneeUin; }
    const std::optional<int> &taskStatus() const { return _fields.taskStatus; }
    // As a local date-time.
    std::optional<QDateTime> taskDueAt() const
    {
        return _fields.taskDueAtMs ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*_fields.taskDueAtMs))
                                   : std::nullopt;
    }
    const std::optional<qint64> &taskDueAtMs() const { return _fields.taskDueAtMs; }
    const std::optional<QString> &taskDescription() const { return _fields.taskDescription; }
    const std::optional<qint64> &taskSourceMessageId() const { return _fields.taskSourceMessageId; }

    // A task that is done (3) or cancelled (4).
    bool isClosedTask() const;
    // An open task whose due time has passed, now or at the given moment.
    bool isOverdueTask() const;
    bool isOverdueTask(qint64 nowMs) const;

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalConversation &) const = default;

private:
    Fields _fields;
};
