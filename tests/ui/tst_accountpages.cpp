/*
 * Checks the view-models behind the account settings without loading their QML: the texts and
 * icons they derive, the invite, secret and recovery kit actions, and the list of linked devices.
 * Tests that need an account take a signed-in shell from _world and hand it to the view-model;
 * others give it a recording or scripted implementation of the clipboard, share sheet or device
 * source. Results come back as signals, so a test connects its collector before it starts an
 * action. That nothing was sent is shown by comparing authRequests() before and after, with a
 * settle() between so that late requests would count.
 */
#include "OnboardingWorld.h"
#include "account/RecoveryKit.h"
#include "account/RecoveryKitService.h"
#include "platform/Completer.h"
#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"
#include "protocol/DeviceRequests.h"
#include "protocol/TalvoProtocolException.h"
#include "settings/StoragePaths.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/settings/AccountActionRunner.h"
#include "ui/settings/AccountDialogsViewModel.h"
#include "ui/settings/LinkedDevicesViewModel.h"
#include "ui/settings/SaveDialogShareSheet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using View = AppShellViewModel::View;
using Icon = LinkedDevicesViewModel::DeviceIcon;

namespace {

// Keeps the text in memory, so a test can read it back and leaves the desktop's clipboard
// untouched.
class RecordingClipboard final : public TextClipboard
{
public:
    QString text() const override { return held; }
    void setText(const QString &text) override { held = text; }
    QString held;
};

// Records what it was handed: the file's mode and bytes at that moment.
class RecordingShareSheet final : public ShareSheet
{
public:
    // The shared file is deleted once sharing ends, so mode and content have to be taken during
    // the call. The parameters are passed by value because a coroutine's frame keeps copies of
    // values but not what a reference points to.
    QCoro::Task<> shareFile(QString path, QString text) override
    {
        sharedPath = path;
        sharedText = text;
        permissions = QFile::permissions(path);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
        }
        // Thrown only after recording, so a failed share can be checked for the same privacy as a
        // successful one. The exception travels in the task and comes out where the caller awaits
        // it.
        if (fail) {
            throw FileSystemException(QStringLiteral("Share failed"), path);
        }
        co_return;
    }
    QString sharedPath;
    QString sharedText;
    QFileDevice::Permissions permissions;
    QByteArray bytes;
    bool fail = false;
};

// The account's devices as a test sets them; approvals only count.
class ScriptedDevices final : public OwnDevices
{
public:
    QCoro::Task<QList<OwnDeviceInfo>> listMyDevices() override
    {
        ++lists;
        auto copy = list; // co_return of a member would move it out
        co_return copy;
    }
    // Reports success but leaves the list as it is.
    QCoro::Task<bool> revokeDevice(QString) override { co_return true; }
    // Accepts whatever code it gets and adds no device; the test appends the new one itself, and
    // so decides when it shows up.
    QCoro::Task<> approveLinkCode(QString code) override
    {
        approved.append(code);
        co_return;
    }
    QList<OwnDeviceInfo> list;
    QStringList approved;
    // Counts every read of the list, also the quiet ones that the view-model does not show as
    // loading.
    int lists = 0;
};

} // namespace

// The view-models are locals of the slots, so they are gone before cleanup() destroys the world
// whose shell they point to.
class TestAccountPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<OnboardingWorld> _world;

private Q_SLOTS:
    void init() { _world = std::make_unique<OnboardingWorld>(); }
    void cleanup()
    {
        _world.reset();
        // The notifier is shared by the whole process. Without the reset, a language set by one
        // test would change the texts that later tests expect.
        LocaleNotifier::instance().setValue(std::nullopt);
    }

    void timersReadAsMinutesAndSeconds_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Minutes do not roll over into hours: 3600 s are 60 × 60, shown as 60:00. Seconds are
        // padded to two digits and minutes are not, so 125 = 2 × 60 + 5 reads 2:05. Time already
        // past stays at 0:00 instead of turning negative.
        QTest::newRow("600") << qint64(600) << "10:00";
        QTest::newRow("59") << qint64(59) << "0:59";
        QTest::newRow("3600") << qint64(3600) << "60:00";
        QTest::newRow("125") << qint64(125) << "2:05";
        QTest::newRow("65") << qint64(65) << "1:05";
        QTest::newRow("0") << qint64(0) << "0:00";
        QTest::newRow("-5") << qint64(-5) << "0:00";
    }
    void timersReadAsMinutesAndSeconds()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(Onboarding::formatTimer(seconds), text);
    }

    void onlyTheActiveLanguagesWordConfirms_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirms");
        // The word must match exactly, without trimming or folding of case, and only in the active
        // language: the other language's word is refused even though it would confirm there.
        QTest::newRow("en exact") << "en" << "DELETE" << true;
        QTest::newRow("en lower") << "en" << "delete" << false;
        QTest::newRow("en blank before") << "en" << " DELETE" << false;
        QTest::newRow("en partial") << "en" << "DELET" << false;
        QTest::newRow("en russian word") << "en" << "УДАЛИТЬ" << false;
        QTest::newRow("ru exact") << "ru" << "УДАЛИТЬ" << true;
        QTest::newRow("ru english word") << "ru" << "DELETE" << false;
        QTest::newRow("ru lower") << "ru" << "удалить" << false;
    }
    void onlyTheActiveLanguagesWordConfirms()
    {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(bool, confirms);
        LocaleNotifier::instance().setValue(language);
        AccountDialogsViewModel dialogs;
        QCOMPARE(dialogs.confirms(typed), confirms);
    }

    void failedAccountActionsReadAsTheirTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Two codes have texts of their own; any other failure, here 30, shows the message that
        // came with the exception. The expected texts are read when the rows are built, so the
        // language must still be the same when the row runs.
        QTest::newRow("21") << 21 << AppLocalizations::instance().oneTimeCodeInvalid();
        QTest::newRow("7") << 7 << AppLocalizations::instance().tooManyPinAttempts();
        QTest::newRow("other") << 30 << "Refused.";
    }
    void failedAccountActionsReadAsTheirTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        AccountActionRunner runner;
        QStringList notices;
        connect(&runner, &AccountActionRunner::notice, this, [&](const QString &t) { notices.append(t); });
        const bool ran = TestAsync::run(runner.run([code]() -> QCoro::Task<> {
            throw TalvoProtocolException(QStringLiteral("Refused."), code);
            // Not reached, but needed: it makes the lambda a coroutine. Without it the exception
            // would be thrown by the call itself, before there is a task to carry it.
            co_return;
        }));
        // The runner turns the failure into a notice and a false result instead of passing the
        // exception on, and it must be free again for the next action.
        QVERIFY(!ran);
        QCOMPARE(notices, QStringList{text});
        QVERIFY(!runner.busy());
    }

    void anInviteIsRefusedWhileAnotherAccountActionRuns()
    {
        AppShellViewModel &shell = _world->signedInShell();
        AccountActionRunner runner;
        AccountDialogsViewModel dialogs;
        dialogs.setShell(&shell);
        dialogs.setRunner(&runner);
        // Holds the runner's action open until the test completes it. The lambda has its own copy,
        // so copies have to share one state for the release below to reach it.
        Completer<bool> release;
        // Not awaited, as it ends only after complete(). The action starts within the call, which
        // is why busy() can be checked right after it.
        runner.run([release]() -> QCoro::Task<> { co_await release; });
        QVERIFY(runner.busy());
        int invites = 0;
        connect(&dialogs, &AccountDialogsViewModel::inviteReady, this, [&] { ++invites; });
        const int before = _world->authRequests();
        dialogs.createInvite();
        ShellFixture::settle();
        QCOMPARE(_world->authRequests(), before);
        release.complete(true);
        QTRY_VERIFY(!runner.busy());
        // The refused invite was dropped, not queued: it does not run once the runner is free. The
        // second attempt below succeeds with the same objects, so the running action was the
        // reason for the refusal.
        QCOMPARE(invites, 0);

        dialogs.createInvite();
        QTRY_COMPARE_WITH_TIMEOUT(invites, 1, 30'000);
    }

    void copyingPutsTheSecretOnTheClipboardAndTellsSo()
    {
        AppShellViewModel &shell = _world->signedInShell();
        AccountDialogsViewModel dialogs;
        dialogs.setShell(&shell);
        const auto clipboard = std::make_shared<RecordingClipboard>();
        dialogs.setClipboard(clipboard);
        QStringList notices;
        connect(&dialogs, &AccountDialogsViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        dialogs.copySecret();
        QCOMPARE(clipboard->held, *shell.session()->recoverySecret);
        QCOMPARE(notices, QStringList{AppLocalizations::instance().secretCopied()});
    }

    void exportWithoutASecretTellsSo()
    {
        // No shell is set, so there is no session to take a secret from. The action must stop
        // before it reaches the share sheet.
        AccountDialogsViewModel dialogs;
        const auto sheet = std::make_shared<RecordingShareSheet>();
        dialogs.setShareSheet(sheet);
        QStringList notices;
        connect(&dialogs, &AccountDialogsViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        dialogs.shareRecoveryKit();
        QTRY_COMPARE(notices, QStringList{AppLocalizations::instance().noRecoverySecret()});
        QVERIFY(sheet->sharedPath.isEmpty());
    }

    void theSharedKitIsPrivateAndGoneAfterwards_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("shared") << false;
        QTest::newRow("failed") << true;
    }
    void theSharedKitIsPrivateAndGoneAfterwards()
    {
        QFETCH(bool, fail);
        AppShellViewModel &shell = _world->signedInShell();
        AccountDialogsViewModel dialogs;
        dialogs.setShell(&shell);
        const auto sheet = std::make_shared<RecordingShareSheet>();
        sheet->fail = fail;
        dialogs.setShareSheet(sheet);
        QStringList notices;
        connect(&dialogs, &AccountDialogsViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        dialogs.shareRecoveryKit();
        // shareFile() sets the path first but does not suspend before its end, so once the path is
        // seen here the other recorded fields are filled as well.
        QTRY_VERIFY(!sheet->sharedPath.isEmpty());
        // Clears the owner's read and write bits and expects nothing to remain. Qt reports the
        // owner's rights and the current user's rights as separate flags, so both are masked. A
        // mode of 0600 leaves nothing, while 0644 would leave the read bits of group and others.
        QCOMPARE(sheet->permissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadOwner
                                        | QFileDevice::WriteOwner),
                 QFileDevice::Permissions());
        // Parsed from the recorded bytes, because the file itself may be gone by now.
        const RecoveryKit kit = RecoveryKit::parse(QString::fromUtf8(sheet->bytes));
        QCOMPARE(kit.uin, shell.session()->uin);
        QCOMPARE(kit.recoverySecret, *shell.session()->recoverySecret);
        QCOMPARE(sheet->sharedText, kit.toShareText());
        // The file must go whether sharing succeeded or threw. Only the failure is told to the
        // user; a successful share stays silent.
        QTRY_VERIFY(!QFile::exists(sheet->sharedPath));
        QCOMPARE(notices.size(), fail ? 1 : 0);
    }

    void theSaveDialogCopyIsPrivate()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("kit.json"));
        PrivateFile::write(source, "{}");
        const QString target = dir.filePath(QStringLiteral("saved.json"));
        // The dialog is to be offered the bare file name, not the whole path. For any other name
        // this picker answers as if cancelled, nothing is saved, and the check for the target
        // fails.
        SaveDialogShareSheet sheet([target](QString name) -> QCoro::Task<std::optional<QString>> {
            if (name != QStringLiteral("kit.json")) {
                co_return std::nullopt;
            }
            co_return target;
        });
        TestAsync::run(sheet.shareFile(source, QStringLiteral("text")));
        QVERIFY(QFile::exists(target));
        // The copy is a new file with a mode of its own, so a private source alone would not make
        // it private.
        QCOMPARE(QFile::permissions(target) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    void aKitLeftByAnEarlierRunGoesWhenTheShellStarts()
    {
        RecoveryKit kit;
        kit.uin = QStringLiteral("77");
        kit.recoverySecret = QStringLiteral("SECRET");
        kit.host = QStringLiteral("127.0.0.1");
        kit.port = 4443;
        kit.exportedAt = QDateTime::currentDateTimeUtc();
        // Written through the service alone, before a shell exists, so the file lies there as one
        // that an earlier run did not remove.
        const QString left = TestAsync::run(RecoveryKitService::instance().writeShareFile(kit));
        // Makes sure there is something to remove; otherwise the last check would hold even if
        // nothing had been written.
        QVERIFY(QFile::exists(left));
        _world->startShell();
        QTRY_VERIFY(!QFile::exists(left));
    }

    void devicesGetTheirIcons_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<Icon>("icon");
        // The platform is free text that may carry a version, as in "iOS 17" or "Windows 11", so
        // the name has to be recognised within it. Empty text still gets an icon, the same one as
        // Android.
        QTest::newRow("macOS") << "macOS" << Icon::Phone;
        QTest::newRow("iOS") << "iOS 17" << Icon::Phone;
        QTest::newRow("Windows 11") << "Windows 11" << Icon::Computer;
        QTest::newRow("linux") << "linux" << Icon::Computer;
        QTest::newRow("Android") << "Android" << Icon::Smartphone;
        QTest::newRow("empty") << "" << Icon::Smartphone;
    }
    void devicesGetTheirIcons()
    {
        QFETCH(QString, platform);
        QFETCH(Icon, icon);
        QCOMPARE(LinkedDevicesViewModel::iconFor(platform), icon);
    }

    void platformsReadAsTheirNames_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("label");
        QTest::newRow("linux") << "linux" << "Linux";
        QTest::newRow("windows") << "windows" << "Windows";
        QTest::newRow("darwin") << "darwin" << "macOS";
        // A platform without a known name is shown as the device reported it.
        QTest::newRow("unknown") << "Plan 9" << "Plan 9";
    }
    void platformsReadAsTheirNames()
    {
        QFETCH(QString, platform);
        // QTEST compares with the row's "label" column directly, so that column needs no QFETCH.
        QTEST(LinkedDevicesViewModel::platformLabel(platform), "label");
    }

    // The approved device signs in at its next look for the approval: the list is read again,
    // quietly, until it shows, and then no more. A list the page had not loaded yet is read before
    // the approval (in place of the page's own first read here), so the devices already there do
    // not count as the new one.
    void anApprovedDeviceShowsWithoutARetry_data()
    {
        QTest::addColumn<bool>("listedFirst");
        QTest::newRow("list shown") << true;
        QTest::newRow("list not loaded yet") << false;
    }
    void anApprovedDeviceShowsWithoutARetry()
    {
        QFETCH(bool, listedFirst);
        // Shared with the view-model, so the test can still change the list and read the counters
        // after handing it over.
        const auto scripted = std::make_shared<ScriptedDevices>();
        scripted->list = {{QStringLiteral("d1"), QStringLiteral("Desk"), QStringLiteral("linux"), true}};
        LinkedDevicesViewModel devices;
        devices.setOwnDevices(scripted);
        QStringList notices;
        connect(&devices, &LinkedDevicesViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        if (listedFirst) {
            devices.load();
            QTRY_VERIFY(!devices.loading());
            QCOMPARE(devices.devices().size(), 1);
        }

        devices.approve(QStringLiteral(" 123 456 "));
        QTRY_COMPARE(notices, QStringList{AppLocalizations::instance().deviceApproved()});
        // Only the outer blanks are trimmed; the one between the digits is sent as typed.
        QCOMPARE(scripted->approved, QStringList{QStringLiteral("123 456")});
        // Two reads in both rows. With the list shown, load() was the first and the one after the
        // approval the second; otherwise the first is the read made before the approval, which
        // fixes the devices already known.
        QTRY_COMPARE(scripted->lists, 2);
        // One interval later the third read still finds only the old device, so the waiting goes
        // on. Using the view-model's own constant keeps the test right when the interval changes.
        _world->clock().advance(LinkedDevicesViewModel::approvalReloadInterval);
        QTRY_COMPARE(scripted->lists, 3);
        // The repeated reads must not bring back the loading state, or the page would flicker
        // while it waits.
        QVERIFY(!devices.loading());
        QCOMPARE(devices.devices().size(), 1);

        // The device has now signed in. The fourth read finds it, shows two rows and ends the
        // waiting.
        scripted->list.append({QStringLiteral("d2"), QStringLiteral("Laptop"), QStringLiteral("linux"), false});
        _world->clock().advance(LinkedDevicesViewModel::approvalReloadInterval);
        QTRY_COMPARE(devices.devices().size(), 2);
        QCOMPARE(devices.devices().last().toMap().value(QStringLiteral("platform")).toString(), QStringLiteral("Linux"));
        // Time for five more reads; the count staying at 4 shows that the repetition has stopped.
        _world->clock().advance(LinkedDevicesViewModel::approvalReloadInterval * 5);
        ShellFixture::settle();
        QCOMPARE(scripted->lists, 4);
    }

    void theLinkCodeFieldKeepsDigitsBlanksAndHyphens()
    {
        // The two letters fall out and the rest keeps its place: 12, blank, 3, hyphen, 4, 56.
        QCOMPARE(LinkedDevicesViewModel::keepCodeCharacters(QStringLiteral("12a 3-4b56")), QStringLiteral("12 3-456"));
    }

    void aBlankCodeSendsNothing()
    {
        AppShellViewModel &shell = _world->signedInShell();
        LinkedDevicesViewModel devices;
        devices.setShell(&shell);
        const int before = _world->authRequests();
        devices.approve(QStringLiteral("   "));
        ShellFixture::settle();
        QCOMPARE(_world->authRequests(), before);
    }

    void aRefusedCodeShowsTheServersText()
    {
        AppShellViewModel &shell = _world->signedInShell();
        LinkedDevicesViewModel devices;
        devices.setShell(&shell);
        QStringList notices;
        connect(&devices, &LinkedDevicesViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        // No device asked for this code, so the server refuses it. The wording is the server's
        // own, so the test only asks for a text that is not the one for success.
        devices.approve(QStringLiteral(" 000-000 "));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 30'000);
        QVERIFY(!notices.first().isEmpty());
        QVERIFY(notices.first() != AppLocalizations::instance().deviceApproved());
    }

    void theListShowsThisDeviceAndRevokesAnother()
    {
        AppShellViewModel &shell = _world->signedInShell();
        const AuthenticatedClientSession other = _world->network().linkDevice(*shell.session(), QStringLiteral("Phone"));
        // Only the saved session of the second device is needed; its open connection is not.
        TestAsync::run(other.initialClient->close());
        LinkedDevicesViewModel devices;
        devices.setShell(&shell);
        // Listing and revoking go through the running chat service: no sign-in of their own.
        const int signIns = _world->authRequests();
        devices.load();
        QTRY_VERIFY_WITH_TIMEOUT(!devices.loading(), 30'000);
        QCOMPARE(devices.errorText(), QString());
        const QVariantList rows = devices.devices();
        QCOMPARE(rows.size(), 2);
        // Stays empty if no row belongs to another device, and then the comparison after the loop
        // fails. The rows are told apart by isCurrent, so their order does not matter.
        QString otherId;
        for (const QVariant &row : rows) {
            const QVariantMap device = row.toMap();
            if (device.value(QStringLiteral("isCurrent")).toBool()) {
                QCOMPARE(device.value(QStringLiteral("deviceId")).toString(), shell.session()->deviceId);
            } else {
                otherId = device.value(QStringLiteral("deviceId")).toString();
            }
        }
        QCOMPARE(otherId, other.session.deviceId);
        QStringList notices;
        connect(&devices, &LinkedDevicesViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        devices.revoke(otherId);
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{AppLocalizations::instance().deviceRevoked()}, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(devices.devices().size(), 1, 30'000);
        // Counted before the last check, since that one tries to sign in by itself.
        QCOMPARE(_world->authRequests(), signIns);
        // The row leaving the list shows only this side. The refused login shows that the server
        // no longer accepts the revoked device.
        QVERIFY_THROWS_EXCEPTION(TalvoProtocolException,
                                 TestAsync::run(_world->network().auth().connectAuthenticated(other.session)));
    }
};

TALVO_TEST_MAIN(TestAccountPages)
#include "tst_accountpages.moc"
