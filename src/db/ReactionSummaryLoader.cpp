#include "db/ReactionSummaryLoader.h"

#include "db/SqliteConnection.h"
#include "db/StoredValues.h"

#include <algorithm>
#include <vector>

namespace {

struct ReactionSummaryBuilder
{
    QString emoji;
    int count = 0;
    bool reactedByMe = false;
};

} // namespace

QHash<qint64, QList<LocalReactionSummary>> ReactionSummaryLoader::load(SqliteConnection &db, qint64 conversationId,
                                                                       const QList<qint64> &messageIds,
                                                                       const QString &viewerUin)
{
    QHash<qint64, QList<LocalReactionSummary>> summaries;
    if (messageIds.isEmpty()) {
        return summaries;
    }
    auto rows = db.query("SELECT message_id, reactor_uin, emoji FROM message_reactions "
                         "WHERE conversation_id = ?1 AND message_id IN (SELECT value FROM json_each(?2)) "
                         "ORDER BY message_id ASC, created_at ASC");
    rows->bind(conversationId, StoredValues::jsonList(messageIds));

    std::vector<ReactionSummaryBuilder> builders;
    qint64 currentMessage = 0;
    bool haveMessage = false;
    const auto flush = [&] {
        if (!haveMessage) {
            return;
        }
        QList<LocalReactionSummary> list;
        list.reserve(qsizetype(builders.size()));
        for (auto &builder : builders) {
            list.append(LocalReactionSummary({std::move(builder.emoji), builder.count, builder.reactedByMe}));
        }
        summaries.insert(currentMessage, std::move(list));
        builders.clear();
    };
    while (rows->step()) {
        const qint64 messageId = rows->integer("message_id");
        if (!haveMessage || messageId != currentMessage) {
            flush();
            currentMessage = messageId;
            haveMessage = true;
        }
        const QString emoji = rows->text("emoji");
        auto builder = std::find_if(builders.begin(), builders.end(), [&](const auto &b) { return b.emoji == emoji; });
        if (builder == builders.end()) {
            builders.push_back({emoji, 0, false});
            builder = builders.end() - 1;
        }
        builder->count += 1;
        builder->reactedByMe = builder->reactedByMe || rows->text("reactor_uin") == viewerUin;
    }
    flush();
    return summaries;
}
