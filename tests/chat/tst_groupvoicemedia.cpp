/*
 * Runs one voice room from creation to end between devices of two accounts, with real call engines
 * fed by test media sources. One device creates the room, the other joins once it has heard of it,
 * and each media client must then report the same two participants. The chat service's own
 * participant list is checked separately from the media snapshots. Leaving and ending follow, and
 * cleanup waits for the media pipelines to stop.
 */
#include "calls/rtc/PipelineTeardown.h"
#include "chat/ChatCore.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

using namespace std::chrono_literals;

// A group voice room of two accounts with the real group voice media client on both, against the
// development server's media room server.
class TestGroupVoiceMedia : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;

    static std::shared_ptr<const ChatEngineFactory> _realEngines()
    {
        // A new factory is built per call, so the two devices do not share their media sources or
        // audio output.
        VoiceCallServiceOptions options;
        options.mediaSources = std::make_shared<TestMediaSourceFactory>();
        options.audioOutput = std::make_shared<CountingAudioOutput>();
        return std::make_shared<const ChatEngineFactory>(TestTls::clientConfiguration(), options);
    }

    std::unique_ptr<ChatTestDevice> _started(AuthenticatedClientSession signedIn)
    {
        auto device = _world->network.chatDevice(std::move(signedIn), _realEngines());
        device->initialize();
        // A failed sync throws because QVERIFY returns without a value and cannot be used in a
        // function that returns a device.
        if (!device->waitForSync()) {
            throw std::runtime_error("the chat device's first sync did not end");
        }
        return device;
    }

private Q_SLOTS:
    void init() { _world = std::make_unique<ChatTestWorld>(); }
    void cleanup()
    {
        _world.reset();
        // The room server's peer connections stop their pipelines off the event loop; a stop
        // still running when the test ends would be reported as a leak.
        QTRY_COMPARE_WITH_TIMEOUT(pipelineTeardownsInFlight(), 0, 20000);
    }

    void devicesOfTwoAccountsShareAVoiceRoom()
    {
        const ChatTestNetwork::TwoAccounts accounts = _world->network.twoAccounts();
        const auto a1 = _started(accounts.a1);
        const auto b1 = _started(accounts.b1);
        const qint64 group =
            TestAsync::run(a1->chat().createGroup({b1->uin().toLongLong()}, QStringLiteral("Choir"))).conversationId;
        const GroupCallRoomResult created = TestAsync::run(a1->chat().createGroupVoiceRoom(group));
        QTRY_VERIFY(b1->chat().groupVoiceRoomForConversation(group));
        TestAsync::run(b1->chat().joinGroupVoiceRoom(created.roomId));

        const QStringList both{a1->uin(), b1->uin()};
        const auto mediaSeesBoth = [&](ChatTestDevice &device) {
            // A device without a snapshot falls back to an empty one, which does not match the
            // created room, so it counts as not connected yet.
            const GroupCallMediaSnapshot media =
                device.chat().groupCallMediaService().currentSnapshot().value_or(GroupCallMediaSnapshot{});
            QStringList seen;
            for (const GroupCallMediaParticipantSnapshot &participant : media.participants) {
                seen.append(participant.uin);
            }
            seen.sort();
            QStringList expected = both;
            expected.sort();
            return media.roomId == created.roomId
                && media.connectionState == GroupCallMediaConnectionState::connected && seen == expected;
        };
        // Media runs in real time while the fake clock stands still unless moved, so each round
        // passes 100 ms on both. 200 rounds allow about 20 seconds; the loop also ends when they
        // run out, hence the checks after it.
        for (int i = 0; i < 200 && !(mediaSeesBoth(*a1) && mediaSeesBoth(*b1)); ++i) {
            QTest::qWait(100);
            _world->fake.clock.advance(100ms);
        }
        QVERIFY(mediaSeesBoth(*a1));
        QVERIFY(mediaSeesBoth(*b1));
        for (ChatTestDevice *device : {a1.get(), b1.get()}) {
            QTRY_COMPARE(device->chat().groupVoiceRoomForConversation(group)->participants.size(), 2);
        }

        TestAsync::run(b1->chat().leaveGroupVoiceRoom(created.roomId));
        // Having no snapshot at all counts as disconnected too, so that is tested before the
        // snapshot is dereferenced.
        QVERIFY(!b1->chat().groupCallMediaService().currentSnapshot()
                || b1->chat().groupCallMediaService().currentSnapshot()->connectionState
                       != GroupCallMediaConnectionState::connected);
        QTRY_COMPARE(a1->chat().groupVoiceRoomForConversation(group)->participants.keys(), QStringList{a1->uin()});
        TestAsync::run(a1->chat().endGroupVoiceRoom(created.roomId));
        QTRY_VERIFY(!b1->chat().groupVoiceRoomForConversation(group));
    }
};

TALVO_TEST_GUILESS_MAIN(TestGroupVoiceMedia)
#include "tst_groupvoicemedia.moc"
