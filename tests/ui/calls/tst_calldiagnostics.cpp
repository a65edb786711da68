/*
 * Pins down when the calls screen offers diagnostics or repair advice, and in what words. The
 * table tests pass switches, routes and error codes straight to the text functions and compare
 * whole strings, with no server involved. The later tests start accounts on a test network, and
 * two of them load CallsScreen.qml on the caller's session handle and drive the view model that
 * the QML created. Language, theme and the cached switches are shared by the whole process, so a
 * test sets them before it builds what reads them, and cleanup() puts them back.
 */
#include "CallsViewFixture.h"
#include "settings/CallSwitches.h"
#include "support/ChatTestWorld.h"
#include "support/QmlTestSupport.h"
#include "support/ScopedEnv.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/calls/CallDiagnosticsText.h"
#include "ui/calls/CallsScreenViewModel.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/theme/ThemeNotifier.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>

// QTest::addColumn and QFETCH carry values through QVariant, which needs these types known to the
// meta-type system. The macro has to stand at global scope, ahead of the first table that uses the
// type.
Q_DECLARE_METATYPE(std::optional<VoiceCallIceRouteSnapshot>)
Q_DECLARE_METATYPE(std::optional<VoiceCallErrorCode>)
Q_DECLARE_METATYPE(VoiceCallSwitches)

namespace {

// Keeps the table rows short: the three flags are, in order, relay-only, secure relay-only and
// diagnostics, so (false, true, false) means secure relay-only alone.
VoiceCallSwitches switches(bool relay, bool turns, bool diagnostics)
{
    VoiceCallSwitches on;
    on.forceRelay = relay;
    on.forceTurns = turns;
    on.callDiagnostics = diagnostics;
    return on;
}

// The protocol is fixed to udp, which is why the resolved route lines expected below all end in
// "protocol=udp".
std::optional<VoiceCallIceRouteSnapshot> route(const char *local, const char *remote)
{
    VoiceCallIceRouteSnapshot snapshot;
    snapshot.localCandidateType = QString::fromLatin1(local);
    snapshot.remoteCandidateType = QString::fromLatin1(remote);
    snapshot.protocol = QStringLiteral("udp");
    return snapshot;
}

} // namespace

// The diagnostics card and the call-fix help: their texts by tables, and the upload and the help
// on a real call of the development server (fake media engines).
class TestCallDiagnostics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts follow the language once the application's texts exist.
    void initTestCase()
    {
        // Qt Quick Controls takes its style when the first controls are loaded, so it is chosen
        // here, before a test opens a view.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        AppLocalizations::instance();
    }
    void init() { QmlTestSupport::failOnQmlWarning(); }
    void cleanup()
    {
        // Runs after each table row too, also when a comparison failed and the test returned
        // early, so a Russian or light-theme row cannot colour the next one.
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
        // The test's local ScopedEnv is already destroyed when cleanup() runs. Dropping the cached
        // switches here keeps a value read during the test from outliving the variable it came
        // from.
        CallSwitches::resetCachedEnvironmentForTesting();
    }

    // The rows show the rule: any one of the three switches brings the card up, with or without a
    // route, but not in a remote desktop call (media 3), where even all three together leave it
    // hidden.
    void showsOnlyForTesters_data()
    {
        QTest::addColumn<int>("media");
        QTest::addColumn<VoiceCallSwitches>("on");
        QTest::addColumn<bool>("withRoute");
        QTest::addColumn<bool>("shown");
        QTest::newRow("all off, no route") << 1 << switches(false, false, false) << false << false;
        // Every call reports its route now: a route alone is no reason.
        QTest::newRow("all off, a route") << 2 << switches(false, false, false) << true << false;
        QTest::newRow("relay-only") << 1 << switches(true, false, false) << false << true;
        QTest::newRow("secure relay-only") << 2 << switches(false, true, false) << true << true;
        QTest::newRow("diagnostics") << 1 << switches(false, false, true) << false << true;
        QTest::newRow("remote desktop, all on") << 3 << switches(true, true, true) << true << false;
    }
    void showsOnlyForTesters()
    {
        QFETCH(int, media);
        QFETCH(VoiceCallSwitches, on);
        QFETCH(bool, withRoute);
        QFETCH(bool, shown);
        ActiveCallSession session;
        session.mediaType = CallMediaType(media);
        if (withRoute) {
            // The candidate types do not matter here, just that the session has a route at all.
            session.iceRoute = route("host", "host");
        }
        QCOMPARE(CallDiagnosticsText::shown(session, on), shown);
    }

    void modeLines_data()
    {
        QTest::addColumn<VoiceCallSwitches>("on");
        QTest::addColumn<QString>("line");
        // The diagnostics switch is on in this row and the line still says "disabled": the mode
        // line speaks of the two relay switches alone.
        QTest::newRow("off") << switches(false, false, true) << "Relay-only mode is disabled for this client.";
        QTest::newRow("relay") << switches(true, false, false) << "Relay-only mode is enabled for this client.";
        // With both relay switches on, the line names the stricter mode instead of listing both.
        QTest::newRow("secure wins") << switches(true, true, false)
                                     << "Secure relay-only mode (`turns:` / TLS) is enabled for this client.";
    }
    void modeLines()
    {
        QFETCH(VoiceCallSwitches, on);
        QFETCH(QString, line);
        QCOMPARE(CallDiagnosticsText::modeLine(on), line);
    }

    void routeLines_data()
    {
        QTest::addColumn<std::optional<VoiceCallIceRouteSnapshot>>("iceRoute");
        QTest::addColumn<QString>("routeLine");
        QTest::addColumn<QString>("pathLine");
        // Without a route there is still a route line, but no path line. The empty string in the
        // last column stands for that absence, because the test turns a missing value into an
        // empty string before comparing.
        QTest::newRow("none") << std::optional<VoiceCallIceRouteSnapshot>()
                              << "Selected ICE route has not been resolved yet." << QString();
        // A relay candidate at either end is enough: relay -> host and srflx -> relay give the
        // same path line, while host -> srflx, with no relay in it, counts as direct.
        QTest::newRow("relay") << route("relay", "host") << "Selected ICE route: relay -> host, protocol=udp"
                               << "The current selected path includes a relay candidate.";
        QTest::newRow("remote relay") << route("srflx", "relay") << "Selected ICE route: srflx -> relay, protocol=udp"
                                      << "The current selected path includes a relay candidate.";
        QTest::newRow("direct") << route("host", "srflx") << "Selected ICE route: host -> srflx, protocol=udp"
                                << "The current selected path looks direct rather than relay-backed.";
    }
    void routeLines()
    {
        QFETCH(std::optional<VoiceCallIceRouteSnapshot>, iceRoute);
        QFETCH(QString, routeLine);
        QFETCH(QString, pathLine);
        QCOMPARE(CallDiagnosticsText::routeLine(iceRoute), routeLine);
        QCOMPARE(CallDiagnosticsText::pathLine(iceRoute).value_or(QString()), pathLine);
    }

    // Advice exists for what a user can put right, such as a refused permission or a missing
    // device. A failed connection gives none, just like having no error, and the empty text stands
    // for that.
    void recoveryTexts_data()
    {
        QTest::addColumn<std::optional<VoiceCallErrorCode>>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << std::optional<VoiceCallErrorCode>() << QString();
        QTest::newRow("connection") << std::optional(VoiceCallErrorCode::connectionFailed) << QString();
        QTest::newRow("microphone") << std::optional(VoiceCallErrorCode::microphonePermissionDenied)
                                    << "Allow microphone access in system settings, then try the call again.";
        QTest::newRow("camera") << std::optional(VoiceCallErrorCode::cameraPermissionDenied)
                                << "Allow camera access in system settings, then try the call again.";
        QTest::newRow("both") << std::optional(VoiceCallErrorCode::mediaPermissionDenied)
                              << "Allow microphone and camera access in system settings, then try the call again.";
        QTest::newRow("device") << std::optional(VoiceCallErrorCode::mediaDeviceUnavailable)
                                << "Connect a working microphone or camera, then try the call again.";
    }
    void recoveryTexts()
    {
        QFETCH(std::optional<VoiceCallErrorCode>, code);
        QFETCH(QString, text);
        QCOMPARE(CallDiagnosticsText::recovery(code).value_or(QString()), text);
    }

    void russianTexts()
    {
        LocaleNotifier::instance().setValue(QStringLiteral("ru"));
        QCOMPARE(CallDiagnosticsText::ok(), QStringLiteral("ОК"));
        // The Russian word is spelled with Cyrillic letters that look the same as the Latin ones.
        // This line proves that the two literals differ, so the comparison above cannot pass on
        // the untranslated English text.
        QVERIFY(CallDiagnosticsText::ok() != QStringLiteral("OK"));
        QCOMPARE(CallDiagnosticsText::title(), QStringLiteral("TURN-диагностика"));
        QCOMPARE(CallDiagnosticsText::uploaded(QStringLiteral("r7")), QStringLiteral("Диагностика выгружена. ID отчета: r7"));
    }

    // The theme travels as an int and is cast back in the test. English wording is checked in the
    // "en" rows only; the "ru" row covers the card's visibility, the upload and the screenshot.
    void aDoublePressUploadsOnceAndTheCardShows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("theme");
        QTest::newRow("en dark") << "en" << int(ThemeMode::dark);
        QTest::newRow("en light") << "en" << int(ThemeMode::light);
        QTest::newRow("ru light") << "ru" << int(ThemeMode::light);
    }
    void aDoublePressUploadsOnceAndTheCardShows()
    {
        QFETCH(QString, language);
        QFETCH(int, theme);
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(ThemeMode(theme));
        // The order matters: the variable is set first, then the cache is dropped, and the screen
        // is built after both, so that its switches are read with relay-only mode on. The variable
        // has to stay set while the view is in use, hence a local that lives to the end of the
        // test.
        ScopedEnv relay("TALVO_FORCE_RELAY", QByteArray("1"));
        CallSwitches::resetCachedEnvironmentForTesting();

        TwoAccounts accounts;
        ChatTestDevice *caller = accounts.caller.get();
        ChatTestDevice *callee = accounts.callee.get();
        const qint64 conversation = accounts.conversation;
        ChatSessionHandle *handle = accounts.handle.get();
        ChatTestNetwork &network = accounts.world->network;
        TestAsync::run(caller->chat().startCall(conversation, CallMediaType::voice));
        // The call reaches the other account through the server, so its id can be read there only
        // once the call has arrived.
        QTRY_VERIFY(callee->chat().activeCall().has_value());
        TestAsync::run(callee->chat().rejectCall(callee->chat().activeCall()->callId));
        // A rejected call stays available as the caller's active call in a finished state. The
        // screen below opens on that session, which has no route and no error to advise on.
        QTRY_VERIFY(caller->chat().activeCall() && isFinishedCallState(caller->chat().activeCall()->state));

        // Declared after the accounts and therefore destroyed before them: the view holds a plain
        // pointer to the handle that they own.
        ShownView view(QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml"),
                       {{QStringLiteral("chat"), QVariant::fromValue(handle)}}, QSize(400, 720));
        QVERIFY2(view.item, qPrintable(view.error));
        // The view model is made by the QML and reached through the root item's "model" property,
        // so the test works on the same object as the visible card.
        auto *screen = view.created->property("model").value<CallsScreenViewModel *>();
        CallSupportViewModel *support = screen->support();
        QVERIFY(support->diagnosticsShown());
        QCOMPARE(support->recoveryText(), QString());
        // The item is looked up again on each try and tested for null first, since it may not
        // exist yet when the wait begins.
        QTRY_VERIFY(QmlTestSupport::findItem(&view.window, QStringLiteral("callDiagnosticsCard"))
                    && QmlTestSupport::findItem(&view.window, QStringLiteral("callDiagnosticsCard"))->isVisible());
        if (language == QStringLiteral("en")) {
            QCOMPARE(support->modeLine(), QStringLiteral("Relay-only mode is enabled for this client."));
            QCOMPARE(support->routeLine(), QStringLiteral("Selected ICE route has not been resolved yet."));
        }
        QTest::qWait(200);
        QmlTestSupport::saveScreenshot(&view.window, QStringLiteral("calls-diagnostics-%1-%2").arg(
                                                         language, theme == int(ThemeMode::dark) ? "dark" : "light"));

        QSignalSpy notices(screen, &CallsScreenViewModel::notice);
        // No event loop runs between the two calls, so the second one arrives while the first
        // upload is still under way and must be ignored. uploading() is already true on return; it
        // falls back to false by the time the notice comes.
        support->upload();
        support->upload();
        QVERIFY(support->uploading());
        QTRY_COMPARE(notices.size(), 1);
        QVERIFY(!support->uploading());
        // The server's own count is the real proof: a second report would show up here even if the
        // screen announced just one.
        QCOMPARE(network.server().media().diagnosticsReports().size(), 1);
        if (language == QStringLiteral("en")) {
            // Only the fixed beginning is compared, as the report's ID follows it.
            QVERIFY(notices.first().first().toString().startsWith(QStringLiteral("Diagnostics uploaded. Report ID: ")));
        }
    }

    // Feeds a failure into the fake voice engine and follows it up to the screen: the published
    // state becomes the recovery text, the text brings up the "howToFix" item, and a click on that
    // opens the help. No relay or diagnostics switch is set by the test, so the upload button has
    // to stay hidden throughout.
    void aDeniedMicrophoneOffersHelp()
    {
        TwoAccounts accounts;
        ChatTestDevice *caller = accounts.caller.get();
        ChatSessionHandle *handle = accounts.handle.get();
        TestAsync::run(caller->chat().startCall(accounts.conversation, CallMediaType::voice));
        QTRY_VERIFY(caller->chat().activeCall().has_value());
        ShownView view(QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml"),
                       {{QStringLiteral("chat"), QVariant::fromValue(handle)}}, QSize(400, 720));
        QVERIFY2(view.item, qPrintable(view.error));
        auto *screen = view.created->property("model").value<CallsScreenViewModel *>();
        // Searches anew on each call, because the help's OK button can appear and vanish while the
        // test runs. "howToFix" is used without a null check: it has to exist from the start,
        // merely hidden.
        const auto item = [&](const char *name) { return QmlTestSupport::findItem(&view.window, QString::fromLatin1(name)); };
        QVERIFY(!item("howToFix")->isVisible());

        // The engine could not open the microphone.
        VoiceCallTransportSnapshot failed;
        // The snapshot carries the running call's id, so that the failure belongs to the call on
        // the screen.
        failed.callId = caller->chat().activeCall()->callId;
        failed.state = VoiceCallTransportState::failed;
        failed.errorCode = VoiceCallErrorCode::microphonePermissionDenied;
        caller->engines().voiceEngine->states.publish(failed);
        QTRY_COMPARE(screen->support()->recoveryText(),
                     QStringLiteral("Allow microphone access in system settings, then try the call again."));
        QTRY_VERIFY(item("howToFix")->isVisible());
        QVERIFY(!item("uploadDiagnostics")->isVisible());
        QQuickItem *help = item("howToFix");
        // A real mouse click, 10 pixels from the left edge at half height, mapped to window
        // coordinates. Unlike calling the handler, it fails when the item is covered or does not
        // take input.
        QTest::mouseClick(&view.window, Qt::LeftButton, {}, help->mapToScene(QPointF(10, help->height() / 2)).toPoint());
        QTRY_VERIFY(item("callFixHelpOk") && item("callFixHelpOk")->isVisible());
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(&view.window, QStringLiteral("calls-fix-help"));
        QQuickItem *ok = item("callFixHelpOk");
        QTest::mouseClick(&view.window, Qt::LeftButton, {}, ok->mapToScene(QPointF(10, ok->height() / 2)).toPoint());
        // Closing may destroy the help or just hide it; both count as closed.
        QTRY_VERIFY(!item("callFixHelpOk") || !item("callFixHelpOk")->isVisible());
    }

    // With neither a call nor a switch, upload() has to return without starting anything: no busy
    // state and no notice. The locals are destroyed in reverse order, so the screen goes before
    // the handle, the device and the world that it relies on.
    void aCallWithoutSwitchesShowsNeither()
    {
        ChatTestWorld world;
        ChatTestNetwork &network = world.network;
        auto caller = network.startedChatDevice(network.createAccount(QStringLiteral("Ann")));
        auto handle = handleOf(*caller);
        CallsScreenViewModel screen;
        screen.setChat(handle.get());
        QVERIFY(!screen.support()->diagnosticsShown());
        QCOMPARE(screen.support()->recoveryText(), QString());
        QSignalSpy notices(&screen, &CallsScreenViewModel::notice);
        screen.support()->upload();
        QVERIFY(!screen.support()->uploading());
        QCOMPARE(notices.size(), 0);
    }
};

// The test class has Q_OBJECT and is defined in a .cpp, so the moc output must be included below,
// after the class.
TALVO_TEST_MAIN(TestCallDiagnostics)
#include "tst_calldiagnostics.moc"
