#pragma once

#include "db/LocalConversation.h"

#include <QString>

#include <optional>

// The rules that turn composer text or a message into a task's first fields.
namespace TaskDraft {

// A title read from composer text: "/task @me …" also asks for the user as assignee.
struct Title
{
    QString title;
    bool assignToSelf = false;

    bool operator==(const Title &) const = default;
};

// Text that, after leading blanks, begins with "/task" (case-sensitive; "/tasks" counts too).
bool isTaskText(const QString &text);
// Where drafting a task is possible: a loaded conversation that is neither a channel nor a task.
bool allowedIn(const std::optional<LocalConversation> &conversation);
// The title of composer text: after "/task" and an optional "@me ", trimmed; other text trimmed.
Title titleFromComposerText(const QString &text);
// The title of a task made from a message: its trimmed text, cut to 80 characters and "..."
// when longer; "New task" for a blank text.
QString titleFromMessageText(const std::optional<QString> &text);
// Open to claim in a group; else the peer when it is someone else; else the user.
std::optional<qint64> defaultAssignee(const std::optional<LocalConversation> &conversation, const QString &selfUin);
// A UIN as text read as a whole number, or none.
std::optional<qint64> parseUin(const QString &uin);

} // namespace TaskDraft
