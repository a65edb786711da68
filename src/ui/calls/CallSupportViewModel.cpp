/*
 * Turns the current call into the texts and flags of a help card and sends the call's diagnostics
 * report on request. The owner pushes a chat handle and a session through update(); the getters
 * then work out their values from what was stored, so one changed() signal covers them all. An
 * upload runs as a detached coroutine whose outcome leaves as a notice.
 */
#include "ui/calls/CallSupportViewModel.h"

#include "chat/ChatService.h"
#include "platform/AsyncTask.h"
#include "ui/calls/CallDiagnosticsText.h"
#include "ui/home/CallErrorText.h"
#include "ui/shell/ChatSessionHandle.h"

CallSupportViewModel::CallSupportViewModel(QObject *parent) : QObject(parent) {}

void CallSupportViewModel::update(ChatSessionHandle *chat, const std::optional<ActiveCallSession> &session)
{
    // _uploading is left alone here: an upload begun for an earlier call still counts as running
    // until it ends.
    _chat = chat;
    _session = session;
    Q_EMIT changed();
}

bool CallSupportViewModel::diagnosticsShown() const
{
    // The switches are read each time: a change of the debug preferences shows at the next update.
    return _session && CallDiagnosticsText::shown(*_session, VoiceCallSwitches::configured());
}

QString CallSupportViewModel::title() const { return CallDiagnosticsText::title(); }
QString CallSupportViewModel::modeLine() const { return CallDiagnosticsText::modeLine(VoiceCallSwitches::configured()); }

QString CallSupportViewModel::routeLine() const
{
    // No call and a call without a route look the same to the text: both pass nullopt.
    return CallDiagnosticsText::routeLine(_session ? _session->iceRoute : std::nullopt);
}

QString CallSupportViewModel::pathLine() const
{
    return CallDiagnosticsText::pathLine(_session ? _session->iceRoute : std::nullopt).value_or(QString());
}

bool CallSupportViewModel::relayRoute() const
{
    return _session && _session->iceRoute && _session->iceRoute->isRelayRoute();
}

QString CallSupportViewModel::uploadLabel() const { return CallDiagnosticsText::uploadLabel(); }

QString CallSupportViewModel::recoveryText() const
{
    return CallDiagnosticsText::recovery(_session ? _session->errorCode : std::nullopt).value_or(QString());
}

QString CallSupportViewModel::howToFixLabel() const { return CallDiagnosticsText::howToFix(); }
QString CallSupportViewModel::helpTitle() const { return CallDiagnosticsText::helpTitle(); }
QString CallSupportViewModel::okLabel() const { return CallDiagnosticsText::ok(); }

void CallSupportViewModel::upload()
{
    if (!_chat || !_session || _uploading) {
        return;
    }
    // Set before the upload starts, so that a second press finds it running.
    _uploading = true;
    Q_EMIT changed();
    // The coroutine gets its own reference to the service and its own copy of the call id, since
    // update() may replace the session while the report is on its way.
    startDetached(_upload(_chat->chat(), _session->callId), QStringLiteral("calls.uploadDiagnostics"));
}

QCoro::Task<> CallSupportViewModel::_upload(std::shared_ptr<ChatService> chat, QString callId)
{
    QPointer self(this);
    try {
        const QString reportId = co_await chat->uploadCallDiagnostics(callId);
        if (self) {
            Q_EMIT notice(CallDiagnosticsText::uploaded(reportId));
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(CallErrorText::describe(std::current_exception()));
        }
    }
    // Reached after success and after failure, so a failed upload can be tried again.
    if (self) {
        _uploading = false;
        Q_EMIT changed();
    }
}
