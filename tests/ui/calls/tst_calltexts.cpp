/*
 * Checks the wording, symbols and sizes shown for a call by building small call snapshots and
 * comparing what CallStatusText, CallOverlayText and CallViewMetrics return with fixed
 * expectations. Qt Test runs a function ending in _data first, then calls the function of the same
 * name once per row, and QFETCH reads that row's columns by name. Two builders make the sessions,
 * so a row states just what matters to it. The interface language is shared by the whole program:
 * a test that switches it relies on cleanup to put it back before the next one runs.
 */
#include "support/TestRegistry.h"
#include "ui/calls/CallOverlayText.h"
#include "ui/calls/CallStatusText.h"
#include "ui/calls/CallViewMetrics.h"
#include "ui/home/ActiveCallValue.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"

#include <QTest>

namespace {

// The media type comes in as a plain int so that a test can also pass a number outside the known
// types, such as 7. In the tables 1 is voice, 2 video and 3 remote desktop.
ActiveCallSession textsSession(int media, ActiveCallState state,
                          VoiceCallTransportState transport = VoiceCallTransportState::idle)
{
    ActiveCallSession call;
    call.callId = QStringLiteral("c1");
    call.mediaType = CallMediaType(media);
    call.state = state;
    // The transport matters for an active voice or video call: left at idle, such a call reads
    // "Connecting voice…" and not "Call connected".
    call.transportState = transport;
    return call;
}

// The remote desktop engine's session of the call "c1", or of another call.
std::optional<RdSessionSnapshot> desktopSession(RdSessionState state, const QString &callId = QStringLiteral("c1"))
{
    RdSessionSnapshot session;
    // The id ties the desktop session to a call. A session whose id differs from the call's must
    // leave the call's text unchanged.
    session.callId = callId;
    session.state = state;
    return session;
}

// An active voice call whose transport has failed. Code and text are separately optional because
// the expected wording depends on which of the two is present, and nullopt differs from an empty
// text on input.
ActiveCallSession failed(std::optional<VoiceCallErrorCode> code, std::optional<QString> text)
{
    ActiveCallSession call = textsSession(1, ActiveCallState::active, VoiceCallTransportState::failed);
    call.errorCode = code;
    call.errorText = std::move(text);
    return call;
}

} // namespace

// The texts and measures of the full-screen call view, by table.
class TestCallTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts follow the language once the application's texts exist.
    void initTestCase() { AppLocalizations::instance(); }
    // Qt Test calls this after each test function and each table row, also when a QCOMPARE has
    // failed and returned early. Clearing the language here keeps a Russian test from changing the
    // English texts expected by the tests after it.
    void cleanup() { LocaleNotifier::instance().setValue(std::nullopt); }

    // States are stored as int and cast back in the test, so the column type here and the type
    // named in QFETCH must both stay int. The three text columns hold the expectation for one
    // state under each media type.
    void statusByStateAndMedia_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("remoteDesktop");
        using S = ActiveCallState;
        QTest::newRow("outgoing") << int(S::outgoing) << "Calling…" << "Starting video call…" << "Remote desktop request sent";
        QTest::newRow("incoming") << int(S::incoming) << "Incoming voice call" << "Incoming video call" << "Remote Desktop";
        QTest::newRow("ringing") << int(S::ringing) << "Ringing…" << "Ringing…" << "Remote desktop request sent";
        // Voice and video share a text here because the sessions are built with an idle transport.
        // The transport table covers the other stages of an active call.
        QTest::newRow("active") << int(S::active) << "Connecting voice…" << "Connecting voice…" << "Remote desktop session active";
        QTest::newRow("rejected") << int(S::rejected) << "Call declined" << "Call declined" << "Remote desktop session ended";
        QTest::newRow("ended") << int(S::ended) << "Call ended" << "Call ended" << "Remote desktop session ended";
        QTest::newRow("missed") << int(S::missed) << "Missed call" << "Missed call" << "Remote desktop session ended";
    }

    void statusByStateAndMedia()
    {
        QFETCH(int, state);
        QFETCH(QString, voice);
        QFETCH(QString, video);
        QFETCH(QString, remoteDesktop);
        QCOMPARE(CallStatusText::status(textsSession(1, ActiveCallState(state)), std::nullopt), voice);
        QCOMPARE(CallStatusText::status(textsSession(7, ActiveCallState(state)), std::nullopt), voice); // unknown types read as voice
        QCOMPARE(CallStatusText::status(textsSession(2, ActiveCallState(state)), std::nullopt), video);
        // Without a session of this program (it runs on another device or window).
        QCOMPARE(CallStatusText::status(textsSession(3, ActiveCallState(state)), std::nullopt), remoteDesktop);
        // The session given here belongs to call "c0", not "c1". In the active row a matching
        // connecting session would give "Connecting…", so still getting "Remote desktop session
        // active" shows that the ids are compared.
        QCOMPARE(CallStatusText::status(textsSession(3, ActiveCallState(state)), desktopSession(RdSessionState::connecting, QStringLiteral("c0"))),
                 remoteDesktop);
    }

    // A remote desktop call reads as far as this program's session of it has got, on either side.
    void remoteDesktopStatusFollowsTheSession_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("session");
        QTest::addColumn<QString>("text");
        using S = ActiveCallState;
        using R = RdSessionState;
        QTest::newRow("ringing, request pending") << int(S::ringing) << int(R::pending) << "Remote desktop request sent";
        // The session outranks the call while the call is active: the call has been accepted, yet
        // a pending session keeps the text at "Remote desktop request sent".
        QTest::newRow("active, viewer not started yet") << int(S::active) << int(R::pending) << "Remote desktop request sent";
        QTest::newRow("active, connecting") << int(S::active) << int(R::connecting) << "Connecting…";
        QTest::newRow("active, live") << int(S::active) << int(R::active) << "Remote desktop session active";
        QTest::newRow("active, reconnecting") << int(S::active) << int(R::reconnecting) << "Reconnecting…";
        QTest::newRow("active, session over") << int(S::active) << int(R::ended) << "Remote desktop session ended";
        // Once the call has ended the order turns round: the session is still active, but the
        // call's own state decides the text.
        QTest::newRow("ended, session still live") << int(S::ended) << int(R::active) << "Remote desktop session ended";
        // An incoming call also ignores the session's progress. A connecting session would read
        // "Connecting…" on an active call, but here the plain "Remote Desktop" stays.
        QTest::newRow("incoming, host starting") << int(S::incoming) << int(R::connecting) << "Remote Desktop";
        QTest::newRow("outgoing") << int(S::outgoing) << int(R::pending) << "Remote desktop request sent";
    }

    void remoteDesktopStatusFollowsTheSession()
    {
        QFETCH(int, state);
        QFETCH(int, session);
        QFETCH(QString, text);
        const ActiveCallSession call = textsSession(3, ActiveCallState(state), VoiceCallTransportState::idle);
        const std::optional<RdSessionSnapshot> desktop = desktopSession(RdSessionState(session));
        // With a matching session the status and the overlay's subtitle must agree, so both are
        // held to the same expected text.
        QCOMPARE(CallStatusText::status(call, desktop), text);
        QCOMPARE(CallOverlayText::subtitle(call, desktop), text);
        // No session of a voice call's.
        QCOMPARE(CallStatusText::status(textsSession(1, ActiveCallState::ringing), desktop), QStringLiteral("Ringing…"));
    }

    void remoteDesktopTextsInRussian()
    {
        // The language has to be set before the texts are asked for, since they are looked up when
        // status is called.
        LocaleNotifier::instance().setValue(QStringLiteral("ru"));
        const ActiveCallSession call = textsSession(3, ActiveCallState::active);
        QCOMPARE(CallStatusText::status(call, desktopSession(RdSessionState::active)), QStringLiteral("Сеанс удалённого доступа активен"));
        QCOMPARE(CallStatusText::status(call, desktopSession(RdSessionState::reconnecting)), QStringLiteral("Переподключение…"));
        QCOMPARE(CallStatusText::status(call, desktopSession(RdSessionState::pending)),
                 QStringLiteral("Запрос на удалённый доступ отправлен"));
    }

    // The calls here are all active, so the transport state alone picks the text until it is
    // failed. From there the error code and error text decide.
    void transport_data()
    {
        QTest::addColumn<ActiveCallSession>("call");
        QTest::addColumn<QString>("text");
        using T = VoiceCallTransportState;
        QTest::newRow("idle") << textsSession(1, ActiveCallState::active, T::idle) << "Connecting voice…";
        QTest::newRow("preparing") << textsSession(1, ActiveCallState::active, T::preparing) << "Preparing microphone…";
        QTest::newRow("waiting") << textsSession(1, ActiveCallState::active, T::waitingRemote) << "Waiting for the other side…";
        QTest::newRow("connecting") << textsSession(1, ActiveCallState::active, T::connecting) << "Connecting voice…";
        QTest::newRow("connected") << textsSession(2, ActiveCallState::active, T::connected) << "Call connected";
        // Without a code the error text is not shown in the status: "Something broke" gives way to
        // the general failure text. The same kind of text does come through CallStatusText::error.
        QTest::newRow("failed, no code") << failed(std::nullopt, QStringLiteral("Something broke")) << "Voice connection failed";
        QTest::newRow("failed, camera") << failed(VoiceCallErrorCode::cameraPermissionDenied, std::nullopt)
                                        << "Camera access was denied.";
        QTest::newRow("failed, code without text") << failed(VoiceCallErrorCode::connectionFailed, std::nullopt)
                                                   << "Voice connection failed";
        // With a code that has no message of its own, the session's text is shown as it stands.
        // Compare the row before, where the same code without a text falls back to the general
        // message.
        QTest::newRow("failed, code with text") << failed(VoiceCallErrorCode::connectionFailed, QStringLiteral("ICE failed"))
                                                << "ICE failed";
    }

    void transport()
    {
        QFETCH(ActiveCallSession, call);
        QFETCH(QString, text);
        QCOMPARE(CallStatusText::status(call, std::nullopt), text);
    }

    void errors_data()
    {
        QTest::addColumn<ActiveCallSession>("call");
        QTest::addColumn<QString>("text"); // empty: none
        using C = VoiceCallErrorCode;
        // A permission code wins over the text, so "x" never appears.
        QTest::newRow("microphone code") << failed(C::microphonePermissionDenied, QStringLiteral("x")) << "Microphone access was denied.";
        QTest::newRow("media code") << failed(C::mediaPermissionDenied, std::nullopt) << "Microphone or camera access was denied.";
        QTest::newRow("device code") << failed(C::mediaDeviceUnavailable, std::nullopt)
                                     << "No working microphone or camera was found on this device.";
        // The two connection error keys are recognised and yield no message, so the raw key is not
        // shown to the user.
        QTest::newRow("setup key") << failed(std::nullopt, QStringLiteral("connection_error_during_call_setup")) << "";
        QTest::newRow("call key") << failed(std::nullopt, QStringLiteral("connection_error_during_call")) << "";
        QTest::newRow("camera key") << failed(std::nullopt, QStringLiteral("camera_permission_denied")) << "Camera access was denied.";
        // connectionFailed has no fixed message, so the text is examined next, and the key found
        // there picks the device message.
        QTest::newRow("device key") << failed(C::connectionFailed, QStringLiteral("media_device_unavailable"))
                                    << "No working microphone or camera was found on this device.";
        // The engine follows a key with its details: the step that failed, with call diagnostics the raw error.
        QTest::newRow("setup key, step") << failed(C::connectionFailed, QStringLiteral("connection_error_during_call_setup | step=flushPendingRemoteSignals")) << "";
        QTest::newRow("camera key, raw and step")
            << failed(std::nullopt, QStringLiteral("camera_permission_denied | raw=denied | step=getUserMedia")) << "Camera access was denied.";
        // The part before " | " is not a known key, so the text is returned whole, details
        // included. Cutting it at the separator would fail this row.
        QTest::newRow("own words, step") << failed(C::connectionFailed, QStringLiteral("relay_unavailable | step=createPeerConnection"))
                                         << "relay_unavailable | step=createPeerConnection";
        QTest::newRow("own words") << failed(std::nullopt, QStringLiteral("Relay refused")) << "Relay refused";
        QTest::newRow("empty") << failed(std::nullopt, QString()) << "";
        QTest::newRow("none") << failed(std::nullopt, std::nullopt) << "";
    }

    void errors()
    {
        QFETCH(ActiveCallSession, call);
        QFETCH(QString, text);
        // value_or turns a missing error into an empty string, so an empty expectation accepts
        // either nullopt or an empty text.
        QCOMPARE(CallStatusText::error(call).value_or(QString()), text);
    }

    void secondary_data()
    {
        QTest::addColumn<ActiveCallSession>("call");
        QTest::addColumn<QString>("text"); // empty: none
        using S = ActiveCallState;
        using T = VoiceCallTransportState;
        // A connected transport is not enough to clear the second line: it keeps "Connecting
        // voice…" until hasRemoteAudio is set. This session and the row "connected, not heard yet"
        // differ only in that flag.
        ActiveCallSession heard = textsSession(1, S::active, T::connected);
        heard.hasRemoteAudio = true;
        ActiveCallSession incomingWithError = textsSession(1, S::incoming);
        // The key is set without an error code on a call that is still incoming. The error must
        // replace the hint "Accept the call on this device to continue."
        incomingWithError.errorText = QStringLiteral("microphone_permission_denied");
        QTest::newRow("error first") << incomingWithError << "Microphone access was denied.";
        QTest::newRow("incoming") << textsSession(2, S::incoming) << "Accept the call on this device to continue.";
        // The second line ends in three separate full stops, while the status text "Calling…" ends
        // in the single ellipsis character. The comparison is exact, so the two must not be
        // swapped.
        QTest::newRow("outgoing") << textsSession(1, S::outgoing) << "Calling...";
        QTest::newRow("ringing") << textsSession(1, S::ringing) << "Waiting for answer...";
        QTest::newRow("connected, not heard yet") << textsSession(1, S::active, T::connected) << "Connecting voice…";
        QTest::newRow("connected and heard") << heard << "";
        // Nothing is added here because the status line already reads "Connecting voice…" for this
        // transport state.
        QTest::newRow("connecting") << textsSession(1, S::active, T::connecting) << "";
        QTest::newRow("dropped call key") << failed(std::nullopt, QStringLiteral("connection_error_during_call")) << "";
        QTest::newRow("ended") << textsSession(1, S::ended) << "";
    }

    void secondary()
    {
        QFETCH(ActiveCallSession, call);
        QFETCH(QString, text);
        QCOMPARE(CallStatusText::secondary(call).value_or(QString()), text);
    }

    void typeLabels()
    {
        QCOMPARE(CallStatusText::typeLabel(CallMediaType::remoteDesktop), QStringLiteral("Fullscreen"));
        QCOMPARE(CallStatusText::typeLabel(CallMediaType::video), QStringLiteral("Video"));
        QCOMPARE(CallStatusText::typeLabel(CallMediaType::voice), QStringLiteral("Call"));
        // Switching the language in the middle of the test shows that labels follow it at once,
        // without any new object being made.
        LocaleNotifier::instance().setValue(QStringLiteral("ru"));
        QCOMPARE(CallStatusText::typeLabel(CallMediaType::video), QStringLiteral("Видео"));
        QCOMPARE(CallStatusText::status(textsSession(1, ActiveCallState::ringing), std::nullopt), QStringLiteral("Вызов идет..."));
    }

    void overlaySubtitle_data()
    {
        QTest::addColumn<ActiveCallSession>("call");
        QTest::addColumn<QString>("text");
        using S = ActiveCallState;
        using T = VoiceCallTransportState;
        // A denied microphone is tried on a ringing and on an ended call, since its message has to
        // outrank the text of either state.
        ActiveCallSession deniedRinging = textsSession(1, S::ringing);
        deniedRinging.errorCode = VoiceCallErrorCode::microphonePermissionDenied;
        ActiveCallSession deniedEnded = textsSession(1, S::ended);
        deniedEnded.errorCode = VoiceCallErrorCode::microphonePermissionDenied;
        QTest::newRow("denied microphone, ringing") << deniedRinging << "Microphone access was denied.";
        QTest::newRow("denied microphone, ended") << deniedEnded << "Microphone access was denied.";
        // The subtitle is stricter than the status: for this same session status returns "ICE
        // failed", while the subtitle keeps to the general failure text.
        QTest::newRow("failed with words of its own") << failed(VoiceCallErrorCode::connectionFailed, QStringLiteral("ICE failed"))
                                                      << "Voice connection failed";
        QTest::newRow("failed with a key") << failed(std::nullopt, QStringLiteral("camera_permission_denied"))
                                           << "Voice connection failed";
        QTest::newRow("remote desktop incoming") << textsSession(3, S::incoming) << "Remote Desktop";
        // The media type is considered before the transport. A voice call with the same state and
        // transport reads "Call connected", as the last row shows.
        QTest::newRow("remote desktop active elsewhere") << textsSession(3, S::active, T::connected) << "Remote desktop session active";
        QTest::newRow("video outgoing") << textsSession(2, S::outgoing) << "Starting video call…";
        QTest::newRow("voice declined") << textsSession(1, S::rejected) << "Call declined";
        QTest::newRow("connected") << textsSession(1, S::active, T::connected) << "Call connected";
    }

    void overlaySubtitle()
    {
        QFETCH(ActiveCallSession, call);
        QFETCH(QString, text);
        QCOMPARE(CallOverlayText::subtitle(call, std::nullopt), text);
    }

    // Each expected symbol is a single code point from Unicode's private use area, so it has a
    // picture only in a font that defines one. Rejected, ended and missed calls look the same for
    // the three media types; the other states vary by type.
    void overlaySymbols_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("remoteDesktop");
        using S = ActiveCallState;
        QTest::newRow("outgoing") << int(S::outgoing) << "\ue0b2" << "\ue070" << "\ue30a";
        QTest::newRow("incoming") << int(S::incoming) << "\ue0b5" << "\ue04b" << "\ue30c";
        QTest::newRow("ringing") << int(S::ringing) << "\ue7f7" << "\ue04b" << "\ue30c";
        QTest::newRow("active") << int(S::active) << "\ue0cd" << "\ue04b" << "\ue0e2";
        QTest::newRow("rejected") << int(S::rejected) << "\ue0b1" << "\ue0b1" << "\ue0b1";
        QTest::newRow("ended") << int(S::ended) << "\ue0b1" << "\ue0b1" << "\ue0b1";
        QTest::newRow("missed") << int(S::missed) << "\ue0b4" << "\ue0b4" << "\ue0b4";
    }

    void overlaySymbols()
    {
        QFETCH(int, state);
        QFETCH(QString, voice);
        QFETCH(QString, video);
        QFETCH(QString, remoteDesktop);
        QCOMPARE(CallOverlayText::symbol(textsSession(1, ActiveCallState(state))), voice);
        QCOMPARE(CallOverlayText::symbol(textsSession(2, ActiveCallState(state))), video);
        QCOMPARE(CallOverlayText::symbol(textsSession(3, ActiveCallState(state))), remoteDesktop);
    }

    // Height decides between the regular and compact layouts, and with them the line count and
    // button height. Width limits the hero and stage sizes: a regular stage is 360 at width 400
    // and 210 at width 250, both 40 less than the width, but stops at 420 for width 1200.
    void metrics_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("hero");
        QTest::addColumn<double>("stage");
        QTest::addColumn<double>("button");
        QTest::newRow("760 is regular") << 400.0 << 760.0 << false << 6 << 184.0 << 360.0 << 62.0;
        // The boundary belongs to the regular layout: 760 is regular and 759.9 compact. At the
        // same width of 400 the compact stage is 330 instead of 360.
        QTest::newRow("759.9 is compact") << 400.0 << 759.9 << true << 4 << 144.0 << 330.0 << 56.0;
        QTest::newRow("narrow") << 250.0 << 900.0 << false << 6 << 120.0 << 210.0 << 62.0;
        QTest::newRow("wide") << 1200.0 << 900.0 << false << 6 << 184.0 << 420.0 << 62.0;
    }

    void metrics()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, compact);
        QFETCH(int, lines);
        QFETCH(double, hero);
        QFETCH(double, stage);
        QFETCH(double, button);
        const CallViewMetrics metrics = CallViewMetrics::forSize(width, height);
        QCOMPARE(metrics.compact, compact);
        QCOMPARE(metrics.secondaryLines, lines);
        // For doubles QCOMPARE allows a tiny relative difference, so rounding in the size
        // calculation does not fail a row.
        QCOMPARE(metrics.heroSize, hero);
        QCOMPARE(metrics.stageWidth, stage);
        QCOMPARE(metrics.answerButtonHeight, button);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included below, after the class is complete.
TALVO_TEST_MAIN(TestCallTexts)
#include "tst_calltexts.moc"
