/*
 * Drives the view models for onboarding, device linking and recovery against a test server on the
 * local machine, and checks their views, texts and requests. A new OnboardingWorld for each test
 * supplies the network, a clock moved by hand and the sink that takes the sessions handed over.
 * Helpers build a model and wire it to that sink; the tests then act on the model, move the clock
 * and compare request counts taken before and after.
 */
#include "OnboardingWorld.h"
#include "account/RecoveryKit.h"
#include "net/SocketException.h"
#include "protocol/AuthRequests.h"
#include "protocol/FrameType.h"
#include "protocol/ServerDefaults.h"
#include "protocol/TalvoProtocolException.h"
#include "support/ExceptionMetaType.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/onboarding/LinkDeviceViewModel.h"
#include "ui/onboarding/OnboardingSupport.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/onboarding/RecoveryViewModel.h"
#include "ui/shell/BootstrapErrors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using OnboardingView = OnboardingViewModel::View;

namespace {

AppLocalizations &texts() { return AppLocalizations::instance(); }

} // namespace

// Two kinds of time run side by side. The QTRY macros and qWaitFor turn the event loop in real
// time, which the network needs, while countdowns, polls and the shortest retry display follow the
// world's clock and move only when a test advances it.
class TestOnboarding : public QObject
{
    Q_OBJECT

    std::unique_ptr<OnboardingWorld> _world;

    // Reason and message are set before start, as the first view depends on them. The model comes
    // back once it has left Loading, whichever view that led to; a timeout only warns, and the
    // test then fails on its own checks.
    std::unique_ptr<OnboardingViewModel> _onboarding(AppShellViewModel::EntryReason reason = {},
                                                     const QString &message = {})
    {
        auto model = std::make_unique<OnboardingViewModel>();
        model->setSessionReady(_world->sessionSink());
        model->setEntryReason(reason);
        model->setEntryMessage(message);
        model->start();
        if (!QTest::qWaitFor([&] { return model->view() != OnboardingView::Loading; }, 30'000)) {
            qWarning("onboarding still loading");
        }
        return model;
    }
    // Returns when the request for a code has ended, with a code or with an error, so a test that
    // depends on the code has to look at hasCode.
    std::unique_ptr<LinkDeviceViewModel> _linking()
    {
        auto model = std::make_unique<LinkDeviceViewModel>();
        model->setSessionReady(_world->sessionSink());
        model->requestCode();
        if (!QTest::qWaitFor([&] { return !model->requesting(); }, 30'000)) {
            qWarning("link code still requested");
        }
        return model;
    }
    std::unique_ptr<RecoveryViewModel> _recovery()
    {
        auto model = std::make_unique<RecoveryViewModel>();
        model->setSessionReady(_world->sessionSink());
        return model;
    }

private Q_SLOTS:
    void init() { _world = std::make_unique<OnboardingWorld>(); }
    void cleanup()
    {
        // The world goes before the locale is cleared. The notifier is shared by the whole
        // process, and a locale left in it would reach the next test.
        _world.reset();
        LocaleNotifier::instance().setValue(std::nullopt);
    }

    void theDeviceLabelIsTheFamilyWordAndTheFirstVersionWord_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        QTest::newRow("linux") << "linux" << "Debian GNU/Linux 12 (bookworm)" << "Linux Debian";
        // The first word of the version is taken even when it repeats the family, hence the
        // doubled word.
        QTest::newRow("windows") << "windows" << "Windows 11 Version 23H2" << "Windows Windows";
        QTest::newRow("empty version") << "windows" << "" << "Windows";
        // A version of blanks has no first word, so the family stands alone, without a trailing
        // blank.
        QTest::newRow("blanks only") << "linux" << "   " << "Linux";
        QTest::newRow("leading blanks") << "linux" << "  Ubuntu  24.04" << "Linux Ubuntu";
    }
    void theDeviceLabelIsTheFamilyWordAndTheFirstVersionWord()
    {
        QFETCH(QString, family);
        QFETCH(QString, version);
        QFETCH(QString, label);
        QCOMPARE(Onboarding::fallbackDeviceLabel(family, version), label);
    }

    void failuresReadAsTheirOnboardingTexts_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        // Codes 21 and 22 are replaced by the app's own texts. Code 7 and an exception without a
        // code show the message they carry, unchanged.
        QTest::newRow("21") << std::make_exception_ptr(TalvoProtocolException(u"bad pin"_qs, 21))
                            << texts().oneTimeCodeInvalid();
        QTest::newRow("22") << std::make_exception_ptr(TalvoProtocolException(u"need pin"_qs, 22)) << texts().enterInvitePin();
        QTest::newRow("7") << std::make_exception_ptr(TalvoProtocolException(u"Too many."_qs, 7)) << u"Too many."_qs;
        QTest::newRow("no code") << std::make_exception_ptr(TalvoProtocolException(u"Odd."_qs)) << u"Odd."_qs;
        // Named by the configured server, known only once the test's server runs.
        QTest::newRow("socket") << std::make_exception_ptr(SocketException(u"refused"_qs)) << QString();
    }
    void failuresReadAsTheirOnboardingTexts()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        if (text.isEmpty()) {
            // Qt Test calls the data function before init, so the row could not name this test's
            // server. The check for the local address proves that the text speaks of the test
            // server and not of a built-in default.
            text = texts().serverUnreachable(BootstrapErrors::serverName(Onboarding::defaultServerConfig()));
            QVERIFY(text.contains(u"127.0.0.1:"_qs));
        }
        QCOMPARE(Onboarding::describeError(error), text);
    }

    void codeFieldsKeepDigitsBlanksAndHyphens()
    {
        QCOMPARE(Onboarding::keepCodeCharacters(u"12a3 4-5x6!"_qs), u"123 4-56"_qs);
        OnboardingViewModel model;
        // The setter filters but does not trim: "PIN" is dropped and the blank after it stays in
        // front of the digits.
        model.setInvitePin(u"PIN 12-34"_qs);
        QCOMPARE(model.invitePin(), u" 12-34"_qs);
    }

    void aBlankEntryMessageShowsNothing()
    {
        // The reason alone picks the view; a message of blanks counts as none and becomes an empty
        // text.
        const auto model = _onboarding(AppShellViewModel::EntryReason::SessionLost, u"   "_qs);
        QCOMPARE(model->view(), OnboardingView::SessionLost);
        QCOMPARE(model->errorText(), QString());
    }

    void theEntryMessageStaysUntilReplaced()
    {
        // Closed before the model starts, so two views compete: the lost session wins over the
        // closed registration, which is still reported by registrationClosed. Asking for the PIN
        // field moves to the Closed view and drops the entry message.
        _world->network().server().setRegistrationMode(ServerRegistrationMode::closed);
        const auto model = _onboarding(AppShellViewModel::EntryReason::SessionLost, texts().deviceRevoked());
        QCOMPARE(model->view(), OnboardingView::SessionLost);
        QCOMPARE(model->errorText(), texts().deviceRevoked());
        QVERIFY(model->registrationClosed());
        model->focusInvitePin();
        QCOMPARE(model->view(), OnboardingView::Closed);
        QCOMPARE(model->errorText(), QString());
    }

    void anUnreachableServerGivesTheErrorView()
    {
        // No listener is expected on port 1, so the connection is refused. The server defaults
        // keep what they once read from the environment, so the cache is reset after the change
        // and before the model asks for them.
        qputenv("TALVO_PORT", "1");
        ServerDefaults::resetCachedEnvironmentForTesting();
        const auto model = _onboarding();
        QCOMPARE(model->view(), OnboardingView::Error);
        // Spelled out instead of taken from the text table, which pins the wording and the place
        // of host and port in it.
        QCOMPARE(model->errorText(), u"Can't reach the server 127.0.0.1:1. Check your connection and try again."_qs);
    }

    // Refused at once, a Retry still shows that it tries before the failure comes back.
    void aRetryShowsItsProgressEvenWhenRefusedAtOnce()
    {
        qputenv("TALVO_PORT", "1");
        ServerDefaults::resetCachedEnvironmentForTesting();
        const auto model = _onboarding();
        QCOMPARE(model->view(), OnboardingView::Error);
        model->retry();
        QCOMPARE(model->view(), OnboardingView::Loading);
        // Real time passes here while the world's clock stands still: the refusal can arrive, yet
        // the view must not show it.
        QTest::qWait(100);
        QCOMPARE(model->view(), OnboardingView::Loading);
        // One millisecond short of the shortest display, then the missing one. The view is still
        // Loading at retryShownAtLeast - 1 ms and gives way at retryShownAtLeast itself.
        _world->clock().advance(BootstrapErrors::retryShownAtLeast - 1ms);
        QTest::qWait(20);
        QCOMPARE(model->view(), OnboardingView::Loading);
        _world->clock().advance(1ms);
        QTRY_COMPARE(model->view(), OnboardingView::Error);
        QCOMPARE(model->errorText(), texts().serverUnreachable(u"127.0.0.1:1"_qs));
    }

    void theSessionEndedViewCreatesAnAccountInPlace()
    {
        const auto model = _onboarding(AppShellViewModel::EntryReason::SessionLost, texts().deviceRevoked());
        model->createAccount();
        // Checked right after the call and again at the end: the creation shows through busy, not
        // through a change of view.
        QCOMPARE(model->view(), OnboardingView::SessionLost);
        // The session can reach the sink while the model is still busy, so the two are awaited one
        // after the other.
        QTRY_COMPARE_WITH_TIMEOUT(_world->received.size(), 1, 30'000);
        QTRY_VERIFY(!model->busy());
        QCOMPARE(model->view(), OnboardingView::SessionLost);
        QCOMPARE(_world->received.first().deviceLabel, model->deviceLabel());
    }

    void aDoublePressStartsOneCreation()
    {
        const auto model = _onboarding();
        // Counted after the model has started, so whatever it sent while loading is left out and
        // only the creation adds to the number.
        const int before = _world->authRequests();
        model->createAccount();
        // Pressed again with no turn of the event loop in between, so the first creation is still
        // running and this call must do nothing.
        model->createAccount();
        QTRY_COMPARE_WITH_TIMEOUT(_world->received.size(), 1, 30'000);
        QTRY_VERIFY(!model->busy());
        QCOMPARE(_world->authRequests(), before + 1);
        QCOMPARE(_world->handed, 1);
    }

    void aClosedServerWantsAValidPinSentAsTyped()
    {
        // The host's account has to exist before registration closes; its session is what later
        // issues the invite.
        const AuthenticatedClientSession host = _world->network().createAccount(u"Host"_qs);
        TestAsync::run(host.initialClient->close());
        _world->network().server().setRegistrationMode(ServerRegistrationMode::closed);
        const auto model = _onboarding();
        QCOMPARE(model->view(), OnboardingView::Closed);
        const int before = _world->authRequests();

        // Blanks pass the character filter but hold no PIN, so the model refuses by itself: no
        // request goes out and busy is already false when the call returns.
        model->setInvitePin(u"   "_qs);
        model->createAccount();
        QCOMPARE(model->errorText(), texts().enterInvitePin());
        QVERIFY(!model->busy());
        QCOMPARE(_world->authRequests(), before);

        // Well formed, so it is sent, and the refusal comes from the server: no invite exists yet
        // that it could match.
        model->setInvitePin(u"000000"_qs);
        model->createAccount();
        QTRY_VERIFY_WITH_TIMEOUT(!model->busy(), 30'000);
        QCOMPARE(model->errorText(), texts().oneTimeCodeInvalid());

        const RegistrationInvite invite = TestAsync::run(_world->network().auth().createInvite(host.session));
        // A PIN of 123456 is entered as "12 34-56". The separators must not keep a valid PIN from
        // being accepted, and success also clears the error left by the attempt before.
        model->setInvitePin(invite.pin.left(2) + u" "_qs + invite.pin.mid(2, 2) + u"-"_qs + invite.pin.mid(4));
        model->createAccount();
        QTRY_COMPARE_WITH_TIMEOUT(_world->received.size(), 1, 30'000);
        QTRY_VERIFY(!model->busy());
        QCOMPARE(model->errorText(), QString());
    }

    void aCreationEndingAfterTheScreenWentIsDropped()
    {
        auto model = _onboarding();
        model->createAccount();
        // The model goes while its creation is still under way, and the second that follows lets
        // the creation end with nobody to receive it.
        model.reset();
        QTest::qWait(1000);
        QCOMPARE(_world->handed, 0);
        // Dropping the session is not enough: its connection must be closed too, or the server
        // would go on counting it.
        QTRY_COMPARE_WITH_TIMEOUT(_world->network().server().connections().size(), 0, 30'000);
    }

    // Device linking, with the fake clock driving the countdown and the polling.

    void shortLifetimesExpireAtTheFirstTick_data()
    {
        QTest::addColumn<int>("lifetime");
        QTest::newRow("1") << 1;
        QTest::newRow("0") << 0;
    }
    void shortLifetimesExpireAtTheFirstTick()
    {
        QFETCH(int, lifetime);
        // Set before the model asks, since the code it gets carries this lifetime.
        _world->network().server().store().linkCodes().setLifetime(std::chrono::seconds(lifetime));
        const auto model = _linking();
        QVERIFY(model->hasCode());
        QCOMPARE(model->remainingSeconds(), lifetime);
        const int before = _world->authRequests();
        // The tick runs inside advance, so the checks need no wait. A lifetime of 1 reaches 0
        // here; a lifetime of 0 was there from the start, and its code still stays until this
        // first tick.
        _world->clock().advance(1s);
        QVERIFY(!model->hasCode());
        QCOMPARE(model->errorText(), texts().linkCodeExpired());
        QVERIFY(!model->polling() && !model->countingDown());
        // Ten seconds span three poll periods of 3 s, so an unchanged count shows that polling has
        // really stopped.
        _world->clock().advance(10s);
        ShellFixture::settle();
        QCOMPARE(_world->authRequests(), before);
    }

    void waitingForApprovalChangesNothingAndOneAttemptRunsAtATime()
    {
        const auto model = _linking();
        const QString code = model->linkCode();
        const int before = _world->authRequests();
        // The first poll is due 3 s after the code came, and the attempt has begun by the time
        // advance returns.
        _world->clock().advance(3s);
        QVERIFY(model->checking());
        // Another poll period while the attempt is in flight starts none.
        _world->clock().advance(3s);
        QTRY_VERIFY_WITH_TIMEOUT(!model->checking(), 30'000);
        // At 3 s one attempt starts, at 6 s it is still in flight and the poll is skipped, and at
        // 9 s the second starts: three periods, two requests. The countdown is not held up by this
        // and has lost the full 9 s of its 300.
        QCOMPARE(_world->authRequests(), before + 1);
        _world->clock().advance(3s);
        QTRY_VERIFY_WITH_TIMEOUT(!model->checking(), 30'000);
        QCOMPARE(_world->authRequests(), before + 2);
        QCOMPARE(model->linkCode(), code);
        QCOMPARE(model->errorText(), QString());
        QVERIFY(model->polling());
        QCOMPARE(model->remainingSeconds(), 300 - 9);
    }

    void anotherRefusalStopsPollingAndKeepsTheCountdown()
    {
        const auto model = _linking();
        // The poll's authenticate frame gets an error that the model does not take for an approval
        // still pending. Such a refusal would come back at the next poll as well, so polling ends,
        // while the code stays visible and keeps running down.
        _world->network().server().scriptError(AuthRequests::authenticateFrame, quint8(FrameType::error), 30,
                                               u"Link refused."_qs);
        _world->clock().advance(3s);
        QTRY_VERIFY_WITH_TIMEOUT(!model->checking(), 30'000);
        _world->network().server().clearScripts();
        // The countdown and the code survive the refusal, so the message stands beside them
        // instead of replacing them.
        QCOMPARE(model->errorText(), u"Link refused."_qs);
        QVERIFY(!model->polling());
        QVERIFY(model->countingDown());
        QVERIFY(model->hasCode());
    }

    void aNewCodeRestartsCountdownAndPolling()
    {
        _world->network().server().store().linkCodes().setLifetime(2s);
        const auto model = _linking();
        // The code runs out at 2 s, before the first poll at 3 s, so no attempt is in flight when
        // the next code is requested.
        _world->clock().advance(2s);
        QVERIFY(!model->hasCode());
        _world->network().server().store().linkCodes().setLifetime(60s);
        model->requestCode();
        QTRY_VERIFY_WITH_TIMEOUT(!model->requesting(), 30'000);
        QCOMPARE(model->remainingSeconds(), 60);
        QCOMPARE(model->errorText(), QString());
        QVERIFY(model->polling() && model->countingDown());
        // The new countdown starts from its own 60 and loses one for one second; nothing of the
        // expired 2 s code carries over.
        _world->clock().advance(1s);
        QCOMPARE(model->remainingSeconds(), 59);
    }

    void anApprovedCodeSignsTheDeviceIn()
    {
        const AuthenticatedClientSession first = _world->network().createAccount(u"First"_qs);
        // The account's first connection is closed so that only the linked device's connection is
        // left to look at.
        TestAsync::run(first.initialClient->close());
        const auto model = _linking();
        int closes = 0;
        connect(model.get(), &LinkDeviceViewModel::closeRequested, this, [&] { ++closes; });
        TestAsync::run(_world->network().auth().approveLinkCode(first.session, model->linkCode()));
        // Approval alone changes nothing on this device; the next poll, 3 s on, finds the code
        // approved and signs in.
        _world->clock().advance(3s);
        QTRY_COMPARE_WITH_TIMEOUT(_world->received.size(), 1, 30'000);
        QCOMPARE(_world->received.first().uin, first.session.uin);
        // Counted instead of just noted, so a second close request seen by then would fail the
        // test.
        QTRY_COMPARE(closes, 1);
        QVERIFY(!model->polling() && !model->countingDown());
    }

    void backDuringAnAttemptSignsNothingIn()
    {
        const AuthenticatedClientSession first = _world->network().createAccount(u"First"_qs);
        TestAsync::run(first.initialClient->close());
        const auto model = _linking();
        // Approved before the poll, so the attempt that back interrupts is one the server accepts.
        TestAsync::run(_world->network().auth().approveLinkCode(first.session, model->linkCode()));
        _world->clock().advance(3s);
        QVERIFY(model->checking());
        model->back();
        QTRY_VERIFY_WITH_TIMEOUT(!model->checking(), 30'000);
        // The attempt runs to its end after back, but its session must not be handed over, and the
        // connection it opened has to close.
        QCOMPARE(_world->handed, 0);
        QTRY_COMPARE_WITH_TIMEOUT(_world->network().server().connections().size(), 0, 30'000);
    }

    // Recovery.

    void badUinsAreRefusedWithoutARequest_data()
    {
        QTest::addColumn<QString>("uin");
        QTest::addColumn<QString>("secret");
        QTest::newRow("zero") << "0" << "SECRET";
        QTest::newRow("blanks") << "   " << "SECRET";
        // One more than the largest qint64, so it must be refused and not wrap round to a negative
        // number.
        QTest::newRow("too large") << "9223372036854775808" << "SECRET";
        QTest::newRow("negative") << "-5" << "SECRET";
        // With both fields empty the message is about the UIN: it is checked before the secret.
        QTest::newRow("both empty") << "" << "";
    }
    void badUinsAreRefusedWithoutARequest()
    {
        QFETCH(QString, uin);
        QFETCH(QString, secret);
        const auto model = _recovery();
        const int before = _world->network().server().frameCount(AuthRequests::recoverFrame);
        model->setUin(uin);
        model->setRecoverySecret(secret);
        model->submit();
        QCOMPARE(model->errorText(), texts().enterUin());
        QVERIFY(!model->busy());
        // Gives a request sent by mistake time to arrive before the frames are counted.
        ShellFixture::settle();
        QCOMPARE(_world->network().server().frameCount(AuthRequests::recoverFrame), before);
    }

    void leadingZerosAreIgnored()
    {
        // Blanks around the number and zeros before it do not count, so " 007 " is 7. The second
        // value is the largest qint64, just below the one refused as too large.
        QCOMPARE(RecoveryViewModel::parseUin(u" 007 "_qs), std::optional<qint64>(7));
        QCOMPARE(RecoveryViewModel::parseUin(u"9223372036854775807"_qs), std::optional<qint64>(9223372036854775807LL));
    }

    void anEmptySecretIsAskedFor()
    {
        const auto model = _recovery();
        model->setUin(u"12"_qs);
        // The UIN is valid here, so the check gets as far as the secret, where blanks alone count
        // as empty.
        model->setRecoverySecret(u"  "_qs);
        model->submit();
        QCOMPARE(model->errorText(), texts().enterRecoverySecret());
    }

    void theSecretRecoversTheAccount()
    {
        const AuthenticatedClientSession first = _world->network().createAccount(u"First"_qs);
        TestAsync::run(first.initialClient->close());
        const auto model = _recovery();
        int closes = 0;
        connect(model.get(), &RecoveryViewModel::closeRequested, this, [&] { ++closes; });
        // Entered the way people paste: zeros before the UIN and blanks around the secret. Both
        // must be cleaned before sending, or the server would not find the account or match the
        // secret.
        model->setUin(u"00"_qs + first.session.uin);
        model->setRecoverySecret(u"  "_qs + *first.session.recoverySecret + u" "_qs);
        model->submit();
        // The first submit is still running, so this one must start nothing; handed stays at 1.
        model->submit();
        QTRY_COMPARE_WITH_TIMEOUT(_world->received.size(), 1, 30'000);
        QCOMPARE(_world->handed, 1);
        QCOMPARE(_world->received.first().uin, first.session.uin);
        QTRY_COMPARE(closes, 1);
    }

    void aKitForAnotherServerSendsTheRecoveryThere()
    {
        const auto model = _recovery();
        RecoveryKit kit;
        kit.uin = u"42"_qs;
        kit.recoverySecret = u"ABCD-EFGH"_qs;
        kit.host = u"127.0.0.1"_qs;
        // Differs from the port of the running test server, so the error text tells which of the
        // two was tried.
        kit.port = 1;
        kit.exportedAt = QDateTime::currentDateTimeUtc();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"kit.json"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kit.toJsonString());
        file.close();
        // The captured path lives in the lambda object and not in the coroutine's frame, so the
        // picker has to stay alive while its task runs.
        model->setFilePicker([path](QStringList) -> QCoro::Task<std::optional<QString>> { co_return path; });
        QStringList notices;
        connect(model.get(), &RecoveryViewModel::notice, this, [&](const QString &text) { notices.append(text); });
        model->importKit();
        QTRY_VERIFY(!model->importing());
        QCOMPARE(notices, QStringList{texts().recoveryKitLoaded()});
        QCOMPARE(model->uin(), u"42"_qs);
        QCOMPARE(model->recoverySecret(), u"ABCD-EFGH"_qs);
        QCOMPARE(model->serverText(), u"127.0.0.1:1"_qs);
        // Editing the UIN taken from the kit must not throw away the kit's server.
        model->setUin(u"43"_qs);
        model->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!model->busy(), 30'000);
        // Nothing listens on the kit's port: the recovery went there, not to the configured server.
        QCOMPARE(model->errorText(), texts().serverUnreachable(u"127.0.0.1:1"_qs));
        // The failure leaves the kit's server in place, so another submit would go to the same
        // address.
        QCOMPARE(model->serverText(), u"127.0.0.1:1"_qs);
    }

    void aCancelledPickerShowsNothing()
    {
        const auto model = _recovery();
        model->setUin(u"5"_qs);
        // An empty optional means that no file was chosen: the import ends without notice or
        // error, and the fields keep what was typed.
        model->setFilePicker([](QStringList) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        int notices = 0;
        connect(model.get(), &RecoveryViewModel::notice, this, [&] { ++notices; });
        model->importKit();
        QTRY_VERIFY(!model->importing());
        QCOMPARE(notices, 0);
        QCOMPARE(model->errorText(), QString());
        QCOMPARE(model->uin(), u"5"_qs);
    }

    void aTextFileThatIsNoKitIsRefused()
    {
        const auto model = _recovery();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"notes.txt"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Readable text that does not parse as a kit, so the failure lies in the content and not
        // in opening the file.
        file.write("shopping list\nmilk\n");
        file.close();
        model->setFilePicker([path](QStringList) -> QCoro::Task<std::optional<QString>> { co_return path; });
        model->importKit();
        QTRY_VERIFY(!model->importing());
        QCOMPARE(model->errorText(), texts().invalidRecoveryKit());
    }
};

TALVO_TEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
