/*
 * Decides which history entries pass a filter and which entries or live rooms match a search. An
 * entry's status text is built by filling in a temporary call session and asking the call view's
 * text code, so the search sees the same words as statusText returns.
 */
#include "ui/calls/CallHistoryFilter.h"

#include "db/SearchQueryMatcher.h"
#include "ui/calls/CallStatusText.h"

#include <algorithm>

namespace CallHistoryRules {

namespace {

// Also the upper bound of the clamp in statusText, so missed has to stay the highest call state.
constexpr int missedState = int(ActiveCallState::missed);

} // namespace

bool passes(const LocalCallHistoryEntry &entry, CallHistoryFilter filter)
{
    switch (filter) {
    case CallHistoryFilter::incoming:
        // Missed calls have their own filter and are kept out of this one.
        return !entry.isOutgoing() && entry.state() != missedState;
    case CallHistoryFilter::outgoing:
        return entry.isOutgoing();
    case CallHistoryFilter::missed:
        return entry.state() == missedState;
    case CallHistoryFilter::all:
        break;
    }
    return true;
}

QString statusText(const LocalCallHistoryEntry &entry)
{
    ActiveCallSession call;
    call.mediaType = CallMediaType(entry.mediaType());
    // Keeps a stored number within the known states: 99 becomes missed and -3 becomes 0.
    call.state = ActiveCallState(std::clamp(entry.state(), 0, missedState));
    // A stored active call was connected when it was written.
    call.transportState = VoiceCallTransportState::connected;
    return CallStatusText::status(call, std::nullopt);
}

bool matches(const LocalCallHistoryEntry &entry, const QString &query)
{
    // The spaces keep the last word of one field from joining the first of the next.
    return SearchQueryMatcher::matches(entry.peerTitle() + QLatin1Char(' ') + entry.peerUin() + QLatin1Char(' ')
                                           + statusText(entry),
                                       query);
}

bool matches(const ActiveGroupVoiceRoom &room, const QString &query)
{
    return SearchQueryMatcher::matches(room.title + QLatin1Char(' ') + QString::number(room.conversationId)
                                           + QLatin1Char(' ') + room.roomId,
                                       query);
}

} // namespace CallHistoryRules
