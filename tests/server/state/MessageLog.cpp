#include "server/state/MessageLog.h"

#include <algorithm>

namespace devserver {

QString MessageLog::_clientKey(const Caller &sender, const QString &clientMessageId)
{
    return QString::number(sender.uin) + QLatin1Char('/') + sender.deviceId + QLatin1Char('/') + clientMessageId;
}

StoredMessage *MessageLog::findByClientId(const Caller &sender, const QString &clientMessageId)
{
    const auto it = _byClientId.constFind(_clientKey(sender, clientMessageId));
    return it == _byClientId.cend() ? nullptr : find(it->first, it->second);
}

StoredMessage &MessageLog::append(qint64 conversationId, const Caller &sender, IncomingMessage message,
                                  const std::optional<QString> &clientMessageId)
{
    ConversationLog &log = _conversations[conversationId];
    message.messageId = _nextMessageId++;
    message.seq = ++log.lastSeq;
    message.conversationId = conversationId;
    message.senderUin = sender.uin;
    message.conversationType.reset();
    message.conversationTitle.reset();
    StoredMessage stored;
    stored.message = std::move(message);
    stored.senderDeviceId = sender.deviceId;
    StoredMessage &placed = log.bySeq.emplace(stored.message.seq, std::move(stored)).first->second;
    if (clientMessageId && !clientMessageId->isEmpty()) {
        _byClientId.insert(_clientKey(sender, *clientMessageId), {conversationId, placed.message.messageId});
    }
    return placed;
}

StoredMessage *MessageLog::find(qint64 conversationId, qint64 messageId)
{
    const auto log = _conversations.find(conversationId);
    if (log == _conversations.end()) {
        return nullptr;
    }
    for (auto &[seq, stored] : log->second.bySeq) {
        if (stored.message.messageId == messageId) {
            return &stored;
        }
    }
    return nullptr;
}

qint64 MessageLog::lastSeq(qint64 conversationId) const
{
    const auto log = _conversations.find(conversationId);
    return log == _conversations.end() ? 0 : log->second.lastSeq;
}

MessageLog::Page MessageLog::page(qint64 conversationId, const Caller &viewer, std::optional<qint64> beforeSeq,
                                  int limit) const
{
    Page page;
    const auto log = _conversations.find(conversationId);
    if (log == _conversations.end()) {
        return page;
    }
    QList<const StoredMessage *> visible;
    for (const auto &[seq, stored] : log->second.bySeq) {
        if (beforeSeq && seq >= *beforeSeq) {
            break;
        }
        if (stored.isVisibleTo(viewer.uin)) {
            visible.append(&stored);
        }
    }
    const qsizetype take = std::min<qsizetype>(std::max(limit, 0), visible.size());
    page.hasMore = visible.size() > take;
    for (qsizetype i = visible.size() - take; i < visible.size(); ++i) {
        page.messages.append(visible[i]->viewFor(viewer.deviceId));
    }
    return page;
}

QList<qint64> MessageLog::deleteForEveryone(qint64 conversationId, const QList<qint64> &messageIds)
{
    QList<qint64> deleted;
    for (const qint64 id : messageIds) {
        StoredMessage *stored = find(conversationId, id);
        if (stored && !stored->deleted && !deleted.contains(id)) {
            stored->deleted = true;
            deleted.append(id);
        }
    }
    return deleted;
}

QList<qint64> MessageLog::hideFor(qint64 conversationId, const QList<qint64> &messageIds, qint64 uin)
{
    QList<qint64> hidden;
    for (const qint64 id : messageIds) {
        StoredMessage *stored = find(conversationId, id);
        if (stored && stored->isVisibleTo(uin)) {
            stored->hiddenFor.insert(uin);
            hidden.append(id);
        }
    }
    return hidden;
}

void MessageLog::clearFor(qint64 conversationId, qint64 uin)
{
    const auto log = _conversations.find(conversationId);
    if (log == _conversations.end()) {
        return;
    }
    for (auto &[seq, stored] : log->second.bySeq) {
        stored.hiddenFor.insert(uin);
    }
}

std::map<qint64, QList<qint64>> MessageLog::deleteAllSentBy(qint64 senderUin)
{
    std::map<qint64, QList<qint64>> deleted;
    for (auto &[conversationId, log] : _conversations) {
        for (auto &[seq, stored] : log.bySeq) {
            if (stored.message.senderUin == senderUin && !stored.deleted) {
                stored.deleted = true;
                deleted[conversationId].append(stored.message.messageId);
            }
        }
    }
    return deleted;
}

bool MessageLog::markRead(qint64 conversationId, qint64 uin, qint64 seq)
{
    ConversationLog &log = _conversations[conversationId];
    const qint64 mark = std::min(seq, log.lastSeq);
    if (mark <= log.readMarks.value(uin)) {
        return false;
    }
    log.readMarks.insert(uin, mark);
    return true;
}

qint64 MessageLog::readMark(qint64 conversationId, qint64 uin) const
{
    const auto log = _conversations.find(conversationId);
    return log == _conversations.end() ? 0 : log->second.readMarks.value(uin);
}

void MessageLog::markDelivered(qint64 conversationId, qint64 uin, qint64 seq)
{
    ConversationLog &log = _conversations[conversationId];
    const qint64 mark = std::min(seq, log.lastSeq);
    if (mark > log.deliveredMarks.value(uin)) {
        log.deliveredMarks.insert(uin, mark);
    }
}

qint64 MessageLog::deliveredMark(qint64 conversationId, qint64 uin) const
{
    const auto log = _conversations.find(conversationId);
    return log == _conversations.end() ? 0 : log->second.deliveredMarks.value(uin);
}

} // namespace devserver
