/*
 * Chooses the banner's line and symbol for a call. The line is made in two passes over
 * CallStatusText: first the error code alone, then the call with its errors removed, so that raw
 * error texts never reach the banner. The symbol follows from the call state first and the media
 * type second.
 */
#include "ui/calls/CallOverlayText.h"

#include "ui/calls/CallStatusText.h"

namespace CallOverlayText {

namespace {

const QString outgoingArrow = QStringLiteral("\ue0b2");
const QString incomingArrow = QStringLiteral("\ue0b5");
const QString bell = QStringLiteral("\ue7f7");
const QString phone = QStringLiteral("\ue0cd");
const QString cameraOutline = QStringLiteral("\ue070");
const QString camera = QStringLiteral("\ue04b");
const QString desktopOutline = QStringLiteral("\ue30a");
const QString desktop = QStringLiteral("\ue30c");
const QString screenShare = QStringLiteral("\ue0e2");
const QString hangUp = QStringLiteral("\ue0b1");
const QString missed = QStringLiteral("\ue0b4");

} // namespace

QString subtitle(const ActiveCallSession &call, const std::optional<RdSessionSnapshot> &desktop)
{
    // An otherwise default session leaves out the error text, which CallStatusText::error would
    // fall back to when the code has no words, as with connectionFailed.
    ActiveCallSession codeOnly;
    codeOnly.errorCode = call.errorCode;
    if (const std::optional<QString> permission = CallStatusText::error(codeOnly)) {
        return *permission;
    }
    ActiveCallSession withoutError = call;
    // With no code left, a failed transport reads "Voice connection failed" instead of a more
    // detailed error.
    withoutError.errorCode.reset();
    withoutError.errorText.reset();
    return CallStatusText::status(withoutError, desktop);
}

QString symbol(const ActiveCallSession &call)
{
    const bool video = call.mediaType == CallMediaType::video;
    const bool remoteDesktop = call.mediaType == CallMediaType::remoteDesktop;
    switch (call.state) {
    case ActiveCallState::outgoing:
        // Remote desktop is tested before video, and whatever is neither takes the voice symbol.
        return remoteDesktop ? desktopOutline : video ? cameraOutline : outgoingArrow;
    case ActiveCallState::incoming:
        return remoteDesktop ? desktop : video ? camera : incomingArrow;
    case ActiveCallState::ringing:
        return remoteDesktop ? desktop : video ? camera : bell;
    case ActiveCallState::active:
        return remoteDesktop ? screenShare : video ? camera : phone;
    case ActiveCallState::rejected:
    case ActiveCallState::ended:
        // Once a call is over, its media type no longer matters.
        return hangUp;
    case ActiveCallState::missed:
        break;
    }
    return missed;
}

} // namespace CallOverlayText
