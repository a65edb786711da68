/*
 * Exercises the phone bridges as a desktop build has them, and the service that feeds them
 * notification settings. The first two tests call the bridge singletons directly and expect
 * unsupported states, no events and an unchanged video path. The third gives
 * NotificationNativeSyncService two recording targets instead, which write into one shared list,
 * so the order across both targets can be compared as well as the number of calls. After
 * initialize(), changes travel from the settings stores through the service to the targets. Those
 * stores are singletons that outlive a test, so they are reset before and after each one.
 */
#include "chat/bridges/AndroidMediaBridge.h"
#include "chat/bridges/AndroidPushBridge.h"
#include "chat/bridges/AppleCallKitBridge.h"
#include "chat/bridges/ApplePushBridge.h"
#include "chat/bridges/NotificationNativeSyncService.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "settings/NotificationPreferencesStore.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

// A push bridge that writes down what it was handed.
class RecordingPushTarget final : public NotificationPushTarget
{
public:
    // The list is borrowed, not owned, and must outlive the target. Two targets may share it,
    // which is why each entry starts with the target's name.
    RecordingPushTarget(QString name, QStringList *calls) : _name(std::move(name)), _calls(calls) {}

    QCoro::Task<> updateNotificationPreferences(QJsonObject payload) override
    {
        _calls->append(_name + QStringLiteral(" preferences"));
        // Each update overwrites the one before, so a test sees the state after the latest change;
        // how many updates came is told by the call list.
        lastPayload = payload;
        co_return;
    }
    QCoro::Task<> updateBadgeCount(int count) override
    {
        _calls->append(_name + QStringLiteral(" badge ") + QString::number(count));
        co_return;
    }

    QJsonObject lastPayload;

private:
    QString _name;
    QStringList *_calls;
};

} // namespace

// The phone-platform bridges do nothing on the desktop; the notification settings still reach them.
class TestPhoneBridges : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;

private Q_SLOTS:
    void init()
    {
        _profile = std::make_unique<TemporaryProfile>();
        NotificationPreferencesStore::instance().resetForTesting();
        ConversationNotificationSettingsStore::instance().resetForTesting();
    }

    void cleanup()
    {
        // The stores are reset while the temporary profile still exists, and the profile goes
        // last.
        NotificationPreferencesStore::instance().resetForTesting();
        ConversationNotificationSettingsStore::instance().resetForTesting();
        _profile.reset();
    }

    void theBridgesAreInert()
    {
        const AndroidPushState android = AndroidPushBridge::instance().state();
        QCOMPARE(android.authorizationStatus, AndroidPushAuthorizationStatus::unsupported);
        QCOMPARE(android.pushProvider, QStringLiteral("unsupported"));
        QVERIFY(!android.pushServicesAvailable && !android.alternativePushServicesAvailable
                && !android.fullScreenCallNoticesAvailable);
        const ApplePushState apple = ApplePushBridge::instance().state();
        QCOMPARE(apple.authorizationStatus, ApplePushAuthorizationStatus::unsupported);
        QCOMPARE(apple.environment, ApplePushEnvironment::unsupported);

        // One counter serves all three streams, so a single zero at the end covers them all. The
        // subscriptions are held in named locals to stay in place through the calls and the wait.
        int heard = 0;
        const Subscription calls = AndroidPushBridge::instance().onCallPush().subscribe([&](const auto &) { ++heard; });
        const Subscription states =
            ApplePushBridge::instance().onStateChanged().subscribe([&](const auto &) { ++heard; });
        const Subscription callKit = AppleCallKitBridge::instance().onEvent().subscribe([&](const auto &) { ++heard; });
        TestAsync::run(AndroidPushBridge::instance().initialize());
        TestAsync::run(AndroidPushBridge::instance().syncRegistration());
        TestAsync::run(ApplePushBridge::instance().updateBadgeCount(3));
        TestAsync::run(AppleCallKitBridge::instance().initialize());
        // An event sent later through the event loop would be missed without this wait, and the
        // zero would prove only that nothing was emitted during the calls.
        QTest::qWait(10);
        QCOMPARE(heard, 0);
    }

    void videosAreNeitherReadNorCompressed()
    {
        QVERIFY(!TestAsync::run(AndroidMediaBridge::instance().readVideoMetadata(QStringLiteral("/tmp/clip.mp4"))));
        const AndroidVideoCompressionResult result =
            TestAsync::run(AndroidMediaBridge::instance().compressVideo(QStringLiteral("/tmp/clip.mp4"), true));
        QVERIFY(!result.compressed);
        // The result carries the input path although nothing was compressed, so a caller can go on
        // with filePath in either case.
        QCOMPARE(result.filePath, QStringLiteral("/tmp/clip.mp4"));
    }

    void notificationSettingsReachTheBridges()
    {
        QStringList calls;
        RecordingPushTarget android(QStringLiteral("android"), &calls);
        RecordingPushTarget apple(QStringLiteral("apple"), &calls);
        // The order of this list is the order in which the targets are called, as the comparison
        // below expects.
        NotificationNativeSyncService service({&android, &apple});
        TestAsync::run(service.initialize());
        QVERIFY(service.isInitialized());
        // The first sync goes round the targets once for each kind of call: preferences to both,
        // then the badge to both.
        QCOMPARE(calls, (QStringList{"android preferences", "apple preferences", "android badge 0", "apple badge 0"}));
        QCOMPARE(android.lastPayload.value("global").toObject().value("incoming_sound_enabled").toBool(), true);

        TestAsync::run(service.initialize()); // a second call syncs once more, and follows nothing twice
        // Drops the entries of both initialize() calls, so that the count below belongs to the
        // settings change alone.
        calls.clear();
        NotificationPreferences::Changes quiet;
        quiet.incomingSoundEnabled = false;
        TestAsync::run(NotificationPreferencesStore::instance().update(quiet));
        // One change brings two kinds of call to two targets, which makes 4. If the second
        // initialize() had followed the stores again, more would arrive.
        QTRY_COMPARE(calls.size(), 4);
        QCOMPARE(android.lastPayload.value("global").toObject().value("incoming_sound_enabled").toBool(), false);

        calls.clear();
        ConversationNotificationOverride::Changes muted;
        muted.muted = true;
        TestAsync::run(ConversationNotificationSettingsStore::instance().updateConversation(42, muted));
        QTRY_COMPARE(calls.size(), 4);
        // The comparison above passes the moment the fourth call arrives. Waiting and comparing
        // again catches a surplus call that comes slightly later.
        QTest::qWait(20);
        QCOMPARE(calls.size(), 4);
        const QJsonObject conversation = apple.lastPayload.value("conversations").toObject().value("42").toObject();
        QCOMPARE(conversation.value("muted").toBool(), true);
        // Only muted was changed, yet the payload also carries the conversation's other settings:
        // sound is still on, and vibration and popup are at least present.
        QCOMPARE(conversation.value("sound_enabled").toBool(), true);
        QVERIFY(conversation.contains("vibration_enabled") && conversation.contains("popup_enabled"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestPhoneBridges)
#include "tst_phonebridges.moc"
