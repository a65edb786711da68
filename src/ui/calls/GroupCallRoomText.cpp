/*
 * Turns the state of a group voice room into the translated sentences and labels its screen shows.
 * The functions keep no state: they take plain values and return finished text, so a caller has to
 * ask again after the room, its audio or the language changes. For the audio line, membership is
 * decided first, then the connection state, and a failed connection prefers the reported error
 * over a general sentence. Names and numbers are joined onto translated fragments, so the word
 * order is the same in every language.
 */
#include "ui/calls/GroupCallRoomText.h"

#include <QCoreApplication>
#include <QLocale>

namespace GroupCallRoomText {

namespace {

// The context string is part of the lookup key; if it differs from the one in the translation
// catalogue, the English source text is shown.
QString tr(const char *text) { return QCoreApplication::translate("GroupCallRoomText", text); }

// An error code that arrives in the snapshot's error field and is replaced by a readable sentence
// in mediaError.
const QString mediaUnavailable = QStringLiteral("group_voice_media_unavailable");

} // namespace

QString roomActive() { return tr("Voice chat active"); }
QString roomEnded() { return tr("This voice chat has ended."); }
QString participantCount(int count) { return QString::number(count) + tr(" participants"); }

QString membership(bool joined)
{
    return joined ? tr("You are in this room.") : tr("Join this room to appear in the participant list.");
}

QString mediaStatus(bool joined, const std::optional<GroupCallMediaSnapshot> &media)
{
    if (!joined) {
        return membership(false);
    }
    // A missing snapshot maps to idle, so the connected case below can dereference media without a
    // check.
    switch (media ? media->connectionState : GroupCallMediaConnectionState::idle) {
    case GroupCallMediaConnectionState::connecting: return tr("Connecting room audio…");
    case GroupCallMediaConnectionState::connected:
        return media->muted ? tr("Room audio is live. Your microphone is muted.") : tr("Room audio is live.");
    case GroupCallMediaConnectionState::reconnecting: return tr("Reconnecting room audio…");
    case GroupCallMediaConnectionState::disconnecting: return tr("Disconnecting room audio…");
    case GroupCallMediaConnectionState::failed: {
        const QString error = mediaError(media);
        return error.isEmpty() ? tr("Room audio failed to connect.") : error;
    }
    case GroupCallMediaConnectionState::idle: break;
    }
    return tr("Tap Join to connect room audio.");
}

QString mediaError(const std::optional<GroupCallMediaSnapshot> &media)
{
    if (!media || !media->error || media->error->isEmpty()) {
        return {};
    }
    if (*media->error == mediaUnavailable) {
        return tr("This server did not provide LiveKit room access for group audio.");
    }
    // Any other error is shown exactly as it was reported, untranslated.
    return *media->error;
}

QString speaker(const std::optional<QString> &speakerName)
{
    return speakerName ? tr("Speaking now: ") + *speakerName : tr("No one is speaking right now.");
}

QString participantsHeading() { return tr("Participants"); }
QString noParticipants() { return tr("No participants yet."); }

QString displayName(const QString &uin, const QString &ownUin, const QMap<QString, QString> &names)
{
    if (uin == ownUin) {
        return tr("Me");
    }
    // value() gives an empty string for an unknown UIN, so a missing name and an empty one both
    // end as, for example, "UIN 1234".
    const QString name = names.value(uin);
    return name.isEmpty() ? QStringLiteral("UIN ") + uin : name;
}

QString participantStatus(const std::optional<GroupCallMediaParticipantSnapshot> &entry)
{
    if (!entry) {
        return tr("Connecting audio");
    }
    // Speaking is tested before muted, so an entry with both flags set reads as speaking.
    if (entry->speaking) {
        return tr("Speaking");
    }
    return entry->muted ? tr("Muted") : tr("Listening");
}

QString joined(const QDateTime &at)
{
    return tr("Joined ") + QLocale().toString(at.toLocalTime().time(), QStringLiteral("HH:mm"));
}

QString muteLabel(bool muted) { return muted ? tr("Unmute") : tr("Mute"); }
// Like the mute label, this names what a tap switches to, not the output in use.
QString outputLabel(bool speakerOn) { return speakerOn ? tr("Earpiece") : tr("Speaker"); }
QString joinLabel() { return tr("Join voice chat"); }
QString leaveLabel() { return tr("Leave room"); }
QString endForAllLabel() { return tr("End for all"); }

} // namespace GroupCallRoomText
