/*
 * Builds the rows of the calls history from a single input value, and supplies the view's texts.
 * build() puts the session's summary first, then the live rooms under a heading, then the history
 * entries. emptyState() picks the placeholder with the same filtering helpers, so it agrees with
 * the list that build() makes. Nothing is kept between calls: state comes in through the input,
 * and the language through the translator and AppLocalizations.
 */
#include "ui/calls/CallsHistoryRows.h"

#include "ui/calls/CallHistoryActionText.h"
#include "ui/calls/CallStatusText.h"
#include "ui/l10n/AppLocalizations.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace CallsHistoryRows {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("CallsHistory", text); }

bool isJoined(const ActiveGroupVoiceRoom &room, const QString &ownUin)
{
    return room.participants.contains(ownUin);
}

// The history without the call the summary card shows.
QList<LocalCallHistoryEntry> shownHistory(const CallsHistoryInput &input)
{
    QList<LocalCallHistoryEntry> shown = input.history;
    if (input.session) {
        // The summary row has the call id as its key too. Leaving the entry in would give two rows
        // one key, and CallsHistoryModel would answer that with a reset.
        shown.removeIf([&](const LocalCallHistoryEntry &entry) { return entry.callId() == input.session->callId; });
    }
    return shown;
}

QList<LocalCallHistoryEntry> passingHistory(const CallsHistoryInput &input)
{
    QList<LocalCallHistoryEntry> passing = shownHistory(input);
    passing.removeIf([&](const LocalCallHistoryEntry &entry) {
        return !CallHistoryRules::passes(entry, input.filter) || !CallHistoryRules::matches(entry, input.query);
    });
    return passing;
}

QList<ActiveGroupVoiceRoom> passingRooms(const CallsHistoryInput &input)
{
    QList<ActiveGroupVoiceRoom> passing = input.rooms;
    // The incoming, outgoing and missed filter doesn't apply to rooms; the search query does.
    passing.removeIf([&](const ActiveGroupVoiceRoom &room) { return !CallHistoryRules::matches(room, input.query); });
    return passing;
}

QString privacyMark(ContactCallPrivacy privacy)
{
    switch (privacy) {
    case ContactCallPrivacy::blocked:
        return tr("Block Calls");
    case ContactCallPrivacy::invisible:
        return tr("Invisible Calls");
    case ContactCallPrivacy::allow:
        break;
    }
    return {};
}

CallsHistoryRow entryRow(const LocalCallHistoryEntry &entry, const CallsHistoryInput &input)
{
    CallsHistoryRow row;
    row.kind = CallsHistoryRow::Kind::entry;
    row.key = entry.callId();
    row.title = entry.peerTitle();
    row.subtitle = CallHistoryRules::statusText(entry);
    // Without a lookup the peer counts as allowed, which has an empty mark, so the subtitle stays
    // the plain status.
    const QString mark = privacyMark(input.privacyOf ? input.privacyOf(entry.peerUin()) : ContactCallPrivacy::allow);
    if (!mark.isEmpty()) {
        row.subtitle += QStringLiteral(" • ") + mark;
    }
    row.detail = timeText(entry.updatedAt());
    row.mediaType = entry.mediaType();
    row.uin = entry.peerUin();
    row.own = entry.peerUin() == input.ownUin;
    // An entry whose peer is the user skips the lookup and keeps the empty path.
    if (!row.own && input.avatarPathOf) {
        row.avatarPath = input.avatarPathOf(entry.peerUin());
    }
    // The callback is tested first because calling an empty std::function throws.
    row.hasNote = input.hasNoteOf && input.hasNoteOf(entry.peerUin());
    return row;
}

CallsHistoryRow roomRow(const ActiveGroupVoiceRoom &room, const QString &ownUin)
{
    CallsHistoryRow row;
    row.kind = CallsHistoryRow::Kind::room;
    row.key = room.roomId;
    row.title = room.title;
    row.own = isJoined(room, ownUin);
    // No plural forms here: one participant reads "1 participants" too.
    row.subtitle = row.own ? tr("You are in this room.") : QString::number(room.participantCount) + tr(" participants");
    row.uin = QString::number(room.conversationId);
    row.action = CallHistoryActionText::roomButton(row.own);
    return row;
}

CallsHistoryRow summaryRow(const ActiveCallSession &session)
{
    CallsHistoryRow row;
    row.kind = CallsHistoryRow::Kind::summary;
    row.key = session.callId;
    row.title = session.peerTitle;
    // Only a call that is over has a summary: no session of the engine changes its line.
    row.subtitle = CallStatusText::status(session, std::nullopt);
    row.detail = CallStatusText::error(session).value_or(QString());
    row.mediaType = int(session.mediaType);
    row.uin = session.peerUin;
    return row;
}

} // namespace

QList<CallsHistoryRow> build(const CallsHistoryInput &input)
{
    QList<CallsHistoryRow> rows;
    // The summary ignores both filter and query, so it stays in the list while the user searches.
    if (input.session) {
        rows.append(summaryRow(*input.session));
    }
    const QList<ActiveGroupVoiceRoom> rooms = passingRooms(input);
    // The heading depends on the rooms that match: a query that matches none of them removes the
    // heading as well.
    if (!rooms.isEmpty()) {
        CallsHistoryRow heading;
        heading.kind = CallsHistoryRow::Kind::heading;
        // A fixed key lets the model recognise the heading from one update to the next.
        heading.key = QStringLiteral("heading:rooms");
        heading.title = tr("Voice chats");
        rows.append(heading);
        for (const ActiveGroupVoiceRoom &room : rooms) {
            rows.append(roomRow(room, input.ownUin));
        }
    }
    for (const LocalCallHistoryEntry &entry : passingHistory(input)) {
        rows.append(entryRow(entry, input));
    }
    return rows;
}

Empty emptyState(const CallsHistoryInput &input)
{
    // The summary row is present whenever there is a session, so the list can't be empty.
    if (input.session) {
        return Empty::none;
    }
    // Looks at the lists before filter and query. With no rooms and no entries the answer is
    // noCalls; with three entries of which none matches the query it is nothingFound, decided
    // below.
    if (input.rooms.isEmpty() && shownHistory(input).isEmpty()) {
        return Empty::noCalls;
    }
    return passingRooms(input).isEmpty() && passingHistory(input).isEmpty() ? Empty::nothingFound : Empty::none;
}

QString timeText(const QDateTime &at)
{
    const bool russian = AppLocalizations::instance().localeName() == QLatin1String("ru");
    // Every language other than Russian gets English month names and order.
    const QLocale locale(russian ? QLocale::Russian : QLocale::English);
    // The quotes make the Russian year mark literal text instead of part of the pattern. Both
    // patterns use the 24-hour clock.
    return locale.toString(at, russian ? QStringLiteral("d MMM yyyy 'г'. HH:mm") : QStringLiteral("MMM d, yyyy HH:mm"));
}

QString title() { return tr("Calls"); }

QString searchHint() { return tr("Search"); }

QString filterLabel(CallHistoryFilter filter)
{
    switch (filter) {
    case CallHistoryFilter::incoming:
        return tr("Incoming");
    case CallHistoryFilter::outgoing:
        return tr("Outgoing");
    case CallHistoryFilter::missed:
        return tr("Missed");
    case CallHistoryFilter::all:
        break;
    }
    // Reached for the unfiltered choice, and for a value outside the enum.
    return tr("All");
}

QString emptyTitle(Empty empty)
{
    switch (empty) {
    case Empty::noCalls:
        return tr("No calls yet");
    case Empty::nothingFound:
        return tr("Nothing found");
    case Empty::none:
        break;
    }
    return {};
}

QString emptyMessage(Empty empty)
{
    switch (empty) {
    case Empty::noCalls:
        return tr("Call someone from their chat or profile; your calls will be listed here.");
    case Empty::nothingFound:
        return tr("Try another query.");
    case Empty::none:
        break;
    }
    return {};
}

} // namespace CallsHistoryRows
