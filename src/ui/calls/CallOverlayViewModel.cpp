/*
 * Holds the call and remote desktop session set by the host and derives the banner's texts,
 * symbols and buttons from them on each read. Nothing derived is stored, so one changed signal,
 * sent when either value or the language changes, is enough to refresh all the properties.
 */
#include "ui/calls/CallOverlayViewModel.h"

#include "ui/calls/CallActionText.h"
#include "ui/calls/CallOverlayText.h"
#include "ui/l10n/AppLocalizations.h"

CallOverlayViewModel::CallOverlayViewModel(QObject *parent) : QObject(parent)
{
    // The labels are translated when read, so bindings must read them again after a language
    // switch.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &CallOverlayViewModel::changed);
}

QVariant CallOverlayViewModel::call() const
{
    return _call ? QVariant::fromValue(*_call) : QVariant();
}

void CallOverlayViewModel::setCall(const QVariant &call)
{
    // A value that cannot be converted, such as an empty QVariant, clears the call.
    setSession(call.canConvert<ActiveCallSession>() ? std::optional(call.value<ActiveCallSession>()) : std::nullopt);
}

void CallOverlayViewModel::setSession(std::optional<ActiveCallSession> session)
{
    // Setting an equal value sends no signal, which spares the bindings a needless refresh; no
    // call after no call counts as equal.
    if (_call == session) {
        return;
    }
    _call = std::move(session);
    Q_EMIT changed();
}

QVariant CallOverlayViewModel::desktop() const
{
    return _desktop ? QVariant::fromValue(*_desktop) : QVariant();
}

void CallOverlayViewModel::setDesktop(const QVariant &desktop)
{
    setDesktopSession(desktop.canConvert<RdSessionSnapshot>() ? std::optional(desktop.value<RdSessionSnapshot>())
                                                               : std::nullopt);
}

void CallOverlayViewModel::setDesktopSession(std::optional<RdSessionSnapshot> session)
{
    if (_desktop == session) {
        return;
    }
    _desktop = std::move(session);
    Q_EMIT changed();
}

QString CallOverlayViewModel::peerTitle() const { return _call ? _call->peerTitle : QString(); }

QString CallOverlayViewModel::subtitle() const { return _call ? CallOverlayText::subtitle(*_call, _desktop) : QString(); }

QString CallOverlayViewModel::symbol() const { return _call ? CallOverlayText::symbol(*_call) : QString(); }

bool CallOverlayViewModel::answerButtons() const { return _call && _call->state == ActiveCallState::incoming; }

bool CallOverlayViewModel::endButton() const
{
    // Excluding the incoming state keeps End from appearing beside Decline and Answer.
    return _call && !answerButtons() && !isFinishedCallState(_call->state);
}

QString CallOverlayViewModel::declineLabel() const { return CallActionText::decline(); }

// Without a call _mediaType gives voice, so the labels and symbols have a value even then; hasCall
// tells the cases apart.
QString CallOverlayViewModel::declineSymbol() const { return CallActionText::declineSymbol(_mediaType()); }

QString CallOverlayViewModel::answerLabel() const { return CallActionText::answer(_mediaType()); }

QString CallOverlayViewModel::answerSymbol() const { return CallActionText::answerSymbol(_mediaType()); }

QString CallOverlayViewModel::endLabel() const { return CallActionText::end(); }
