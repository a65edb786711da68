/*
 * Picks the translated labels and icon symbols of the call buttons from the call's media type or a
 * toggle's state. Nothing is cached, so a caller has to ask again after a language or call change.
 */
#include "ui/calls/CallActionText.h"

#include <QCoreApplication>

namespace CallActionText {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("CallsScreen", text); }

} // namespace

QString decline() { return tr("Decline"); }

QString answer(CallMediaType mediaType)
{
    return mediaType == CallMediaType::remoteDesktop ? tr("Allow") : tr("Answer");
}

// Names what a press will do, not the current state: a muted call gets "Unmute".
QString mute(bool muted) { return muted ? tr("Unmute") : tr("Mute"); }

QString speaker(bool speakerOn) { return speakerOn ? tr("Earpiece") : tr("Speaker"); }

QString end() { return tr("End"); }

QString answerSymbol(CallMediaType mediaType)
{
    switch (mediaType) {
    case CallMediaType::remoteDesktop:
        return QStringLiteral("\ue30c");
    case CallMediaType::video:
        return QStringLiteral("\ue04b");
    // Voice, and a number that names no media type, take the symbol returned after the switch.
    default:
        break;
    }
    return QStringLiteral("\ue0b0");
}

QString declineSymbol(CallMediaType mediaType)
{
    return mediaType == CallMediaType::remoteDesktop ? QStringLiteral("\ue5cd") : QStringLiteral("\ue0b1");
}

} // namespace CallActionText
