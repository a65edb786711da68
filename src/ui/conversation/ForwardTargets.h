#pragma once

#include "db/LocalConversation.h"

#include <QList>
#include <QString>

#include <functional>

// One row of the forward picker. Immutable.
struct SelectableConversation
{
    qint64 conversationId = 0;
    QString title;
    QString subtitle; // shown when not empty

    bool operator==(const SelectableConversation &) const = default;
};

// Where a message can be forwarded: every stored conversation but tasks, the user's saved
// messages first, then pinned ones, then the latest last message, then the smaller id.
namespace ForwardTargets {

QList<SelectableConversation> build(QList<LocalConversation> conversations, const QString &selfUin,
                                    const std::function<bool(qint64)> &isPinned);
// The rows whose lower-cased title or subtitle holds the trimmed, lower-cased query.
QList<SelectableConversation> filter(const QList<SelectableConversation> &rows, const QString &query);

} // namespace ForwardTargets
