/*
 * Names call states for diagnostics and builds the next version of a call from the previous one
 * and a set of changes.
 */
#include "chat/ActiveCallSession.h"

QString activeCallStateName(ActiveCallState state)
{
    switch (state) {
    case ActiveCallState::outgoing:
        return QStringLiteral("outgoing");
    case ActiveCallState::incoming:
        return QStringLiteral("incoming");
    case ActiveCallState::ringing:
        return QStringLiteral("ringing");
    case ActiveCallState::active:
        return QStringLiteral("active");
    case ActiveCallState::rejected:
        return QStringLiteral("rejected");
    case ActiveCallState::ended:
        return QStringLiteral("ended");
    case ActiveCallState::missed:
        return QStringLiteral("missed");
    }
    // Reached only with a value outside the enum; the switch has no default, so a compiler can
    // warn when a new state has no name.
    return QString();
}

ActiveCallSession ActiveCallSession::copyWith(const ActiveCallChange &change) const
{
    ActiveCallSession copy = *this;
    // Not optional, unlike the others: a change that leaves it unset turns the copy to idle,
    // whatever the call had before.
    copy.transportState = change.transportState;
    copy.state = change.state.value_or(state);
    copy.updatedAt = change.updatedAt.value_or(updatedAt);
    copy.isMuted = change.isMuted.value_or(isMuted);
    copy.speakerOn = change.speakerOn.value_or(speakerOn);
    copy.hasRemoteAudio = change.hasRemoteAudio.value_or(hasRemoteAudio);
    if (change.clearIceRoute) {
        copy.iceRoute.reset();
    } else if (change.iceRoute) {
        copy.iceRoute = change.iceRoute;
    }
    // The flag wins over a code or text given in the same change.
    if (change.clearErrorText) {
        copy.errorCode.reset();
        copy.errorText.reset();
    } else {
        if (change.errorCode) {
            copy.errorCode = change.errorCode;
        }
        if (change.errorText) {
            copy.errorText = change.errorText;
        }
    }
    return copy;
}
