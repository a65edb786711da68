/*
 * Merges messages, calls, voice events, tasks and outbox views into one list of rows, and derives
 * a string identity for each row. build() sorts the calls and events by time, then walks the
 * messages once with a cursor into each sorted list, so a card is added before the first message
 * that reaches its time. Rows collects the output and remembers the last day it announced, so
 * dayOf() has to run before the row it dates is added.
 */
#include "ui/conversation/HistoryEntryBuilder.h"

#include <QHash>

#include <algorithm>

// The prefix keeps ids of different kinds apart: message 7 is "msg-7" and task conversation 7 is
// "task-7".
QString DialogHistoryEntry::key() const
{
    switch (_kind) {
    case DialogHistoryEntryKind::dateSeparator: {
        const QDate day = as<QDateTime>().date();
        // The dashes matter because the numbers are not padded: month 1 day 11 and month 11 day 1
        // would otherwise both end in "111".
        return QStringLiteral("day-%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
    }
    case DialogHistoryEntryKind::activeGroupVoiceRoom:
        return QStringLiteral("room-") + as<HistoryVoiceRoom>().roomId;
    case DialogHistoryEntryKind::taskCard:
        return QStringLiteral("task-%1").arg(as<LocalConversation>().conversationId());
    case DialogHistoryEntryKind::groupVoiceHistoryCard: {
        const auto &event = as<HistoryVoiceEvent>();
        return QStringLiteral("gvh-%1-%2-%3-%4-%5")
            .arg(event.roomId)
            .arg(event.kind)
            .arg(event.atMs)
            .arg(event.actorUin, event.participantUin);
    }
    case DialogHistoryEntryKind::callHistoryCard: {
        const auto &call = as<LocalCallHistoryEntry>();
        // A call whose update time changes gets a new key, so it counts as a different row.
        return QStringLiteral("call-%1-%2").arg(call.callId()).arg(call.updatedAtMs());
    }
    case DialogHistoryEntryKind::message:
        return QStringLiteral("msg-%1").arg(as<LocalMessage>().messageId());
    case DialogHistoryEntryKind::withoutCopyNotice:
        return QStringLiteral("nocopy-%1").arg(as<LocalMessage>().messageId());
    case DialogHistoryEntryKind::gapLoading:
        // A constant is enough because build() places at most one loading row.
        return QStringLiteral("gap");
    }
    return {};
}

namespace HistoryEntryBuilder {

bool shouldRender(const LocalMessage &message)
{
    // Text of spaces or line breaks alone counts as no text.
    if (!message.textContent().value_or(QString()).trimmed().isEmpty()) {
        return true;
    }
    const int type = message.contentType();
    if (message.mediaRef() && (type == 1 || type == 3 || type == 4)) {
        return true;
    }
    // A forward keeps its row without text or media, and either the source id or the author is
    // enough.
    return message.forwardFromMessageId().has_value() || !message.forwardAuthorUin().value_or(QString()).trimmed().isEmpty();
}

QDateTime dayStart(const QDateTime &time)
{
    // The date is taken after the conversion, since 23:30 UTC is already 01:30 of the next day at
    // UTC+2.
    const QDateTime local = time.toLocalTime();
    return QDateTime(local.date(), QTime(0, 0), Qt::LocalTime);
}

namespace {

class Rows
{
public:
    void add(DialogHistoryEntryKind kind, DialogHistoryEntry::Payload payload) { _rows.append({kind, std::move(payload)}); }
    // A message without a copy here joins the notice of the run it continues, which then carries
    // the run's newest message (its identity stays while older pages come in).
    void addWithoutCopy(const LocalMessage &message)
    {
        // Only a notice directly above is continued. A run that crosses midnight stays one notice
        // under its first day, and because _day is untouched here, the next ordinary message still
        // gets the new day's separator.
        if (!_rows.isEmpty() && _rows.last().kind() == DialogHistoryEntryKind::withoutCopyNotice) {
            _rows.last() = DialogHistoryEntry(DialogHistoryEntryKind::withoutCopyNotice, message);
            return;
        }
        dayOf(message.createdAtMs());
        add(DialogHistoryEntryKind::withoutCopyNotice, message);
    }
    void dayOf(qint64 ms)
    {
        const QDateTime day = dayStart(QDateTime::fromMSecsSinceEpoch(ms));
        // Only the last announced day is compared, so a step back to an earlier day also adds a
        // separator.
        if (_day && *_day == day) {
            return;
        }
        _day = day;
        add(DialogHistoryEntryKind::dateSeparator, day);
    }
    QList<DialogHistoryEntry> take() { return std::move(_rows); }

private:
    QList<DialogHistoryEntry> _rows;
    std::optional<QDateTime> _day;
};

} // namespace

QList<DialogHistoryEntry> build(const Input &input)
{
    QList<LocalConversation> unsourced;
    QHash<qint64, QList<LocalConversation>> bySource;
    for (const auto &task : input.tasks) {
        // A task with a source waits for that message and appears only together with its row.
        if (const auto source = task.taskSourceMessageId()) {
            bySource[*source].append(task);
        } else {
            unsourced.append(task);
        }
    }
    Rows rows;
    if (input.liveRoom) {
        rows.add(DialogHistoryEntryKind::activeGroupVoiceRoom, *input.liveRoom);
    }
    for (const auto &task : unsourced) {
        rows.add(DialogHistoryEntryKind::taskCard, task);
    }
    auto calls = input.calls;
    // A stable sort keeps entries with equal times in their input order, so the same input gives
    // the same rows.
    std::stable_sort(calls.begin(), calls.end(), [](const auto &a, const auto &b) { return a.updatedAtMs() < b.updatedAtMs(); });
    auto events = input.voiceEvents;
    std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.atMs < b.atMs; });

    qsizetype nextCall = 0;
    qsizetype nextEvent = 0;
    const auto addCall = [&] {
        rows.dayOf(calls[nextCall].updatedAtMs());
        rows.add(DialogHistoryEntryKind::callHistoryCard, calls[nextCall++]);
    };
    const auto addEvent = [&] {
        rows.dayOf(events[nextEvent].atMs);
        rows.add(DialogHistoryEntryKind::groupVoiceHistoryCard, events[nextEvent++]);
    };
    bool gapPlaced = false;
    for (const auto &message : input.messages) {
        // The loading row sits right above the stored messages below the gap, whatever shows there.
        if (input.fillingGap && !gapPlaced && message.seq() > input.fillingGap->toSeq) {
            // With toSeq 20 and messages 10, 21 and 22, the row goes before 21. If no message lies
            // past toSeq, none is added.
            rows.add(DialogHistoryEntryKind::gapLoading, *input.fillingGap);
            gapPlaced = true;
        }
        // A call at the very time of a message goes above it.
        while (nextCall < calls.size() && calls[nextCall].updatedAtMs() <= message.createdAtMs()) {
            addCall();
        }
        while (nextEvent < events.size() && events[nextEvent].atMs <= message.createdAtMs()) {
            addEvent();
        }
        if (message.contentType() == LocalMessage::withoutCopyHere) {
            rows.addWithoutCopy(message);
            continue;
        }
        if (!shouldRender(message)) {
            // A skipped message adds no separator, so it can't leave an empty day behind.
            continue;
        }
        rows.dayOf(message.createdAtMs());
        rows.add(DialogHistoryEntryKind::message, message);
        for (const auto &task : bySource.value(message.messageId())) {
            rows.add(DialogHistoryEntryKind::taskCard, task);
        }
    }
    // These are the entries later than the last message, or all of them when no message is loaded.
    while (nextEvent < events.size()) {
        addEvent();
    }
    while (nextCall < calls.size()) {
        addCall();
    }
    for (const auto &view : input.outbox) {
        rows.dayOf(view.createdAtMs());
        rows.add(DialogHistoryEntryKind::message, view);
    }
    return rows.take();
}

} // namespace HistoryEntryBuilder
