/*
 * Builds the rows of the forward picker from stored conversations and narrows them by a typed
 * query. build drops tasks, sorts what is left and only then makes the rows, because the sort
 * needs fields that a row doesn't carry. filter works on finished rows and keeps their order, so
 * the sort isn't repeated for a new query.
 */
#include "ui/conversation/ForwardTargets.h"

#include "ui/conversation/ComposerTexts.h"
#include "ui/conversation/ConversationTexts.h"

#include <algorithm>

namespace ForwardTargets {

namespace {

// A conversation without a peer UIN never counts as saved, since an empty optional equals no
// string.
bool isSaved(const LocalConversation &conversation, const QString &selfUin) { return conversation.peerUin() == selfUin; }

QString titleFor(const LocalConversation &conversation, const QString &selfUin)
{
    const QString title = conversation.title().value_or(QString());
    const bool shared = conversation.type() == LocalConversation::typeGroup || conversation.type() == LocalConversation::typeChannel;
    QString chosen;
    if (shared) {
        chosen = title;
    } else if (isSaved(conversation, selfUin)) {
        chosen = ConversationTexts::savedMessages();
    } else {
        chosen = !title.isEmpty() ? title : conversation.peerUin().value_or(QString());
    }
    // A row never has an empty title: a group with id 42 and no title shows as "#42".
    return chosen.isEmpty() ? QStringLiteral("#%1").arg(conversation.conversationId()) : chosen;
}

QString subtitleFor(const LocalConversation &conversation, const QString &selfUin)
{
    if (isSaved(conversation, selfUin)) {
        return ComposerTexts::savedMessagesLine();
    }
    return conversation.isBot() ? ComposerTexts::bot() : QString();
}

} // namespace

QList<SelectableConversation> build(QList<LocalConversation> conversations, const QString &selfUin,
                                    const std::function<bool(qint64)> &isPinned)
{
    conversations.removeIf([](const LocalConversation &c) { return c.type() == LocalConversation::typeTask; });
    const auto key = [&](const LocalConversation &c) {
        // Tuples compare field by field and false sorts before true, hence the negations: saved
        // gives false and comes first, then pinned. The time is negated so that the latest comes
        // first: 2000 becomes -2000, ahead of -1000. A conversation without a last message counts
        // as 0 and follows those with a positive time. isPinned runs during comparisons, so its
        // answers must not change while sorting.
        return std::make_tuple(!isSaved(c, selfUin), !isPinned(c.conversationId()), -c.lastMessageAtMs().value_or(0),
                               c.conversationId());
    };
    std::stable_sort(conversations.begin(), conversations.end(),
                     [&](const LocalConversation &a, const LocalConversation &b) { return key(a) < key(b); });
    QList<SelectableConversation> rows;
    for (const LocalConversation &conversation : conversations) {
        rows.append({conversation.conversationId(), titleFor(conversation, selfUin), subtitleFor(conversation, selfUin)});
    }
    return rows;
}

QList<SelectableConversation> filter(const QList<SelectableConversation> &rows, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    // A blank query filters nothing and returns the whole list.
    if (needle.isEmpty()) {
        return rows;
    }
    QList<SelectableConversation> shown;
    for (const SelectableConversation &row : rows) {
        // Query " LI " becomes "li" and finds the title "Alice".
        if (row.title.toLower().contains(needle) || row.subtitle.toLower().contains(needle)) {
            shown.append(row);
        }
    }
    return shown;
}

} // namespace ForwardTargets
