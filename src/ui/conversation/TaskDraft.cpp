/*
 * Derives a task's title and assignee from text and conversation data, keeping no state between
 * calls. Composer text is split into command, self mark and title, while message text is only
 * trimmed and shortened. UINs arrive as text and pass through parseUin before they are used as
 * assignees.
 */
#include "ui/conversation/TaskDraft.h"

#include "ui/conversation/ComposerTexts.h"

namespace TaskDraft {

namespace {

const QString command = QStringLiteral("/task");
// The blank belongs to the mark: "/task @me buy milk" gives "buy milk" for the user, while "/task
// @me" alone gives the title "@me" and no assignee.
const QString selfMark = QStringLiteral("@me ");
constexpr qsizetype messageTitleLength = 80;

QString withoutLeadingBlanks(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) {
        ++start;
    }
    return text.mid(start);
}

} // namespace

bool isTaskText(const QString &text) { return withoutLeadingBlanks(text).startsWith(command); }

bool allowedIn(const std::optional<LocalConversation> &conversation)
{
    // A conversation that is not loaded gives false.
    return conversation && conversation->type() != LocalConversation::typeChannel
           && conversation->type() != LocalConversation::typeTask;
}

Title titleFromComposerText(const QString &text)
{
    QString rest = withoutLeadingBlanks(text);
    if (!rest.startsWith(command)) {
        return {text.trimmed(), false};
    }
    rest = withoutLeadingBlanks(rest.mid(command.size()));
    if (rest.startsWith(selfMark)) {
        return {rest.mid(selfMark.size()).trimmed(), true};
    }
    return {rest.trimmed(), false};
}

QString titleFromMessageText(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        return ComposerTexts::newTask();
    }
    // The limit counts UTF-16 units and leaves out the dots, so a text of exactly 80 units stays
    // whole.
    if (trimmed.size() <= messageTitleLength) {
        return trimmed;
    }
    // A character of two UTF-16 units across the cut is left out whole.
    qsizetype cut = messageTitleLength;
    // With the first half of a pair at index 79 the cut moves to 79, and the title has 82 units
    // with the dots instead of 83.
    if (trimmed.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return trimmed.left(cut) + QStringLiteral("...");
}

std::optional<qint64> parseUin(const QString &uin)
{
    bool ok = false;
    const qint64 value = uin.toLongLong(&ok);
    // Empty text, stray characters and numbers beyond 64 bits give none, which keeps them apart
    // from a real 0.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> defaultAssignee(const std::optional<LocalConversation> &conversation, const QString &selfUin)
{
    // This comes first so that a group never gets a preset assignee, whatever its peer field
    // holds.
    if (conversation && conversation->type() == LocalConversation::typeGroup) {
        return std::nullopt;
    }
    if (conversation && conversation->peerUin()) {
        const auto peer = parseUin(*conversation->peerUin());
        if (peer && QString::number(*peer) != selfUin) {
            return peer;
        }
    }
    // Reached when the peer is absent, unreadable or the user; the answer is still none if selfUin
    // is not a number.
    return parseUin(selfUin);
}

} // namespace TaskDraft
