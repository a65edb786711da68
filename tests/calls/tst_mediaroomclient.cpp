/*
 * Joins room clients to one server room and checks what one member's action does to itself and to
 * the others: participant lists, events and the tones that reach the outputs. A Member normally
 * sends a tone of its own, so the frequency heard tells who is sending. _join() signs a token,
 * awaits the connect and by default turns the microphone on; a client's own state is then mostly
 * compared directly, while another member's view is polled because it arrives through the server.
 * After a change the listener's record is dropped with forget() before sound is judged again.
 */
#include "calls/group/MediaRoomClient.h"
#include "calls/group/MediaRoomException.h"
#include "calls/group/MediaRoomListener.h"
#include "calls/rtc/PipelineTeardown.h"
#include "server/mediaroom/MediaRoomServer.h"
#include "server/mediaroom/MediaRoomToken.h"
#include "support/AudioListening.h"
#include "support/EchoingRoom.h"
#include "support/TestAsync.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

#include <memory>

using devserver::MediaRoomGrant;
using devserver::MediaRoomKey;
using devserver::MediaRoomServer;
using devserver::MediaRoomToken;

// Room clients in one room of the development media room server over TLS, with fake microphones
// that each send a tone: who hears whom, who is muted, who speaks, who left.

namespace {

constexpr int roomClientWaitMs = 20000;

// One participant: a room client with its own tone and an output that listens.
struct Member
{
    Member(const QString &name, double tone) : Member(name, tone, nullptr) {}

    // In a room whose microphone hears what the member's loudspeaker plays (instead of the tone).
    Member(const QString &name, std::shared_ptr<EchoingRoom> room, bool cancelsEcho) : Member(name, 0, room)
    {
        // Set on the factory after the client was built around it; this is in time because the
        // microphone is turned on later, in _join(). The function holds a shared pointer to the
        // room, so the room lives at least as long as the function does.
        sources->setMicrophone([room] { return room->microphone(); });
        sources->setEchoCancellation(cancelsEcho);
    }

    Member(const QString &name, double tone, std::shared_ptr<EchoingRoom> room)
        : identity(QStringLiteral("talvo:uin:") + name), tone(tone)
    {
        sources->setToneFrequency(tone);
        // With a room, the client plays into the room and heard receives nothing, so hears() and
        // hearsNo() tell nothing about such a member.
        const std::shared_ptr<AudioOutput> output = room ? std::shared_ptr<AudioOutput>(room) : heard;
        client = std::make_shared<MediaRoomClient>(MediaRoomClientOptions{sources, output, TestTls::clientConfiguration()});
        subscription = client->events().subscribe([this](const MediaRoomEvent &event) { events.append(event); });
    }

    ~Member() { TestAsync::run(client->dispose()); }

    std::optional<MediaRoomParticipant> remote(const QString &name) const
    {
        for (const MediaRoomParticipant &participant : client->remoteParticipants()) {
            if (participant.identity == QStringLiteral("talvo:uin:") + name) {
                return participant;
            }
        }
        return std::nullopt;
    }

    // hearsTone() has a third answer, no verdict, for which hears() and hearsNo() are both false.
    // Waiting for silence therefore needs hearsNo(), as !hears() would already hold before any
    // audio has been judged.
    bool hears(double frequency) const { return heard->hearsTone(frequency) == std::optional<bool>(true); }
    bool hearsNo(double frequency) const { return heard->hearsTone(frequency) == std::optional<bool>(false); }

    QString identity;
    double tone;
    std::shared_ptr<TestMediaSourceFactory> sources = std::make_shared<TestMediaSourceFactory>();
    std::shared_ptr<ListeningAudioOutput> heard = std::make_shared<ListeningAudioOutput>();
    std::shared_ptr<MediaRoomClient> client;
    QList<MediaRoomEvent> events;
    Subscription subscription;
};

} // namespace

class TestMediaRoomClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MediaRoomServer> _server;

    QString _token(const QString &identity, const QString &room = QStringLiteral("room-1")) const
    {
        MediaRoomGrant grant;
        grant.identity = identity;
        grant.room = room;
        grant.notBefore = QDateTime::currentDateTime().addSecs(-10);
        grant.expires = QDateTime::currentDateTime().addSecs(3600);
        return MediaRoomToken::sign(grant, _server->key());
    }

    // The state must be connected as soon as connect() is done; a refusal throws instead. Without
    // the microphone the member has no audio track, and the others see it as muted.
    void _join(Member &member, bool microphone = true)
    {
        TestAsync::run(member.client->connect(_server->url(), _token(member.identity)));
        QCOMPARE(member.client->connectionState(), MediaRoomConnectionState::connected);
        if (microphone) {
            TestAsync::run(member.client->setMicrophoneEnabled(true));
        }
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<MediaRoomServer>(MediaRoomKey::generate());
        QVERIFY(_server->listen());
    }

    void cleanup()
    {
        _server.reset();
        // The connections' pipelines stop in the background: all of them, before the process ends.
        QTRY_COMPARE_WITH_TIMEOUT(pipelineTeardownsInFlight(), 0, roomClientWaitMs);
    }

    void membersHearEachOtherAndLaterJoiners()
    {
        Member ann(QStringLiteral("1"), 440);
        Member bo(QStringLiteral("2"), 880);
        _join(ann);
        _join(bo);
        QTRY_VERIFY_WITH_TIMEOUT(bo.hears(440), roomClientWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(ann.hears(880), roomClientWaitMs);
        QVERIFY(ann.remote(QStringLiteral("2")));
        QCOMPARE(ann.client->localParticipant()->identity, ann.identity);
        QVERIFY(!ann.client->localParticipant()->muted);

        // A third joins later: the others' connections take its audio in, and it hears them.
        Member cy(QStringLiteral("3"), 660);
        _join(cy);
        QTRY_VERIFY_WITH_TIMEOUT(ann.hears(660) && bo.hears(660), roomClientWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cy.hears(440) && cy.hears(880), roomClientWaitMs);
        QCOMPARE(ann.client->remoteParticipants().size(), 2);
    }

    void muteSilencesAndSpeakingFollowsTheTone()
    {
        Member ann(QStringLiteral("1"), 440);
        Member bo(QStringLiteral("2"), 880);
        _join(ann);
        _join(bo);
        QTRY_VERIFY_WITH_TIMEOUT(bo.hears(440), roomClientWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(bo.remote(QStringLiteral("1"))->speaking && ann.client->localParticipant()->speaking,
                                 roomClientWaitMs);

        TestAsync::run(ann.client->setMicrophoneEnabled(false));
        QVERIFY(ann.client->localParticipant()->muted);
        QTRY_VERIFY_WITH_TIMEOUT(bo.remote(QStringLiteral("1"))->muted, roomClientWaitMs);
        // The order matters: once Bo has seen the mute, the record is dropped, so that Ann's
        // earlier tone cannot count, and the silence is then judged on later audio.
        bo.heard->forget();
        QTRY_VERIFY_WITH_TIMEOUT(bo.hearsNo(440), roomClientWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!bo.remote(QStringLiteral("1"))->speaking, roomClientWaitMs);
        // Bo goes on sending, so his own speaking state must hold; it shows that Ann's fell
        // because of her mute and not because speaking updates as a whole stopped.
        QVERIFY(bo.client->localParticipant()->speaking);
        QVERIFY(!ann.client->localParticipant()->speaking);
        QVERIFY(bo.events.contains(MediaRoomEvent{MediaRoomEventKind::trackMuted, bo.remote(QStringLiteral("1"))->sid, {}}));

        TestAsync::run(ann.client->setMicrophoneEnabled(true));
        QTRY_VERIFY_WITH_TIMEOUT(!bo.remote(QStringLiteral("1"))->muted, roomClientWaitMs);
        bo.heard->forget();
        QTRY_VERIFY_WITH_TIMEOUT(bo.hears(440), roomClientWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(bo.remote(QStringLiteral("1"))->speaking, roomClientWaitMs);
    }

    void aMemberWhoLeavesDisappearsAtTheOthers()
    {
        Member ann(QStringLiteral("1"), 440);
        Member bo(QStringLiteral("2"), 880);
        _join(ann);
        _join(bo, false);
        QTRY_VERIFY_WITH_TIMEOUT(bo.remote(QStringLiteral("1")) && ann.remote(QStringLiteral("2")), roomClientWaitMs);
        QVERIFY(ann.remote(QStringLiteral("2"))->muted); // no microphone track
        // Kept now, because the entry that holds the sid is gone once Bo has left, and the event
        // is matched by it.
        const QString boSid = ann.remote(QStringLiteral("2"))->sid;

        TestAsync::run(bo.client->disconnect());
        QCOMPARE(bo.client->connectionState(), MediaRoomConnectionState::disconnected);
        QVERIFY(bo.client->remoteParticipants().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!ann.remote(QStringLiteral("2")), roomClientWaitMs);
        QVERIFY(ann.events.contains(MediaRoomEvent{MediaRoomEventKind::participantDisconnected, boSid, {}}));
        // The reason tells the two endings apart: CLIENT_INITIATED after the member's own
        // disconnect(), PARTICIPANT_REMOVED when the server asks, as in the next test. In both it
        // is the last event, with no reconnecting after it.
        QCOMPARE(bo.events.last(), (MediaRoomEvent{MediaRoomEventKind::roomDisconnected, {}, QStringLiteral("CLIENT_INITIATED")}));
        QCOMPARE(_server->participants(QStringLiteral("room-1")), QStringList({ann.identity}));
    }

    void theServerAsksAMemberToLeave()
    {
        Member ann(QStringLiteral("1"), 440);
        _join(ann, false);
        _server->removeParticipant(ann.identity, livekit::PARTICIPANT_REMOVED);
        QTRY_COMPARE_WITH_TIMEOUT(ann.client->connectionState(), MediaRoomConnectionState::disconnected, roomClientWaitMs);
        QCOMPARE(ann.events.last(), (MediaRoomEvent{MediaRoomEventKind::roomDisconnected, {}, QStringLiteral("PARTICIPANT_REMOVED")}));
    }

    void aDroppedConnectionRejoinsWithTheMicrophone()
    {
        Member ann(QStringLiteral("1"), 440);
        Member bo(QStringLiteral("2"), 880);
        _join(ann);
        _join(bo);
        QTRY_VERIFY_WITH_TIMEOUT(bo.hears(440), roomClientWaitMs);
        ann.events.clear();
        _server->dropConnections();
        // The state still reads connected until the client notices the drop, so waiting for events
        // first keeps the check of the state from passing on the old connection.
        QTRY_VERIFY_WITH_TIMEOUT(ann.events.size() >= 2, roomClientWaitMs);
        QCOMPARE(ann.events.first().kind, MediaRoomEventKind::roomReconnecting);
        QTRY_COMPARE_WITH_TIMEOUT(ann.client->connectionState(), MediaRoomConnectionState::connected, roomClientWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bo.client->connectionState(), MediaRoomConnectionState::connected, roomClientWaitMs);
        QVERIFY(std::any_of(ann.events.begin(), ann.events.end(),
                            [](const MediaRoomEvent &e) { return e.kind == MediaRoomEventKind::roomReconnected; }));
        // Not muted means that Bo's microphone track is back as well; the test does not call
        // setMicrophoneEnabled() again after the drop, so the clients restore it themselves.
        QTRY_VERIFY_WITH_TIMEOUT(ann.remote(QStringLiteral("2")) && !ann.remote(QStringLiteral("2"))->muted, roomClientWaitMs);
        // Both records are dropped once both clients are connected again, so the tones awaited
        // next must have come over the new connections.
        bo.heard->forget();
        ann.heard->forget();
        QTRY_VERIFY_WITH_TIMEOUT(bo.hears(440) && ann.hears(880), roomClientWaitMs);
    }

    void aMemberInAnEchoingRoomSendsItsEchoOnlyWithoutCancellation_data()
    {
        QTest::addColumn<bool>("cancelling");
        QTest::newRow("echo cancellation on") << true;
        QTest::newRow("echo cancellation off") << false;
    }

    // Ann's tone plays in Bo's room and comes back through Bo's microphone.
    void aMemberInAnEchoingRoomSendsItsEchoOnlyWithoutCancellation()
    {
        QFETCH(bool, cancelling);
        Member ann(QStringLiteral("1"), 440);
        auto room = std::make_shared<EchoingRoom>();
        Member bo(QStringLiteral("2"), room, cancelling);
        _join(ann);
        _join(bo);
        // A second of Ann's tone in the room: its echo has reached Ann by then, cancelled or not.
        const auto playedFor = [&room](int windows) {
            const std::vector<double> levels = room->playedLevels();
            // Counts the loud windows, those above 0.05, wherever they lie: levels 0.0, 0.2, 0.01
            // and 0.3 count as 2. Silence before Ann's tone arrives thus does not bring the wait
            // to an end.
            return std::count_if(levels.begin(), levels.end(), [](double level) { return level > 0.05; }) >= windows;
        };
        QTRY_VERIFY_WITH_TIMEOUT(playedFor(5), roomClientWaitMs);
        // Dropped after the room has played the tone, so what Ann is judged on next comes from a
        // time when an echo could be there. 440 is her own tone, so hearing it means that it came
        // back through Bo's microphone.
        ann.heard->forget();
        if (cancelling) {
            QTRY_VERIFY_WITH_TIMEOUT(ann.hearsNo(440), roomClientWaitMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(ann.hears(440), roomClientWaitMs);
        }
    }

    void failsToJoinWithATokenTheServerRefuses()
    {
        Member ann(QStringLiteral("1"), 440);
        MediaRoomGrant expired;
        expired.identity = ann.identity;
        expired.room = QStringLiteral("room-1");
        // The span lies wholly in the past, from two hours to one hour ago, with the usual room,
        // identity and key, so expiry alone is the reason to refuse.
        expired.notBefore = QDateTime::currentDateTime().addSecs(-7200);
        expired.expires = QDateTime::currentDateTime().addSecs(-3600);
        try {
            TestAsync::run(ann.client->connect(_server->url(), MediaRoomToken::sign(expired, _server->key())));
            QFAIL("joined with an expired token");
        } catch (const MediaRoomException &e) {
            QVERIFY2(e.message().contains(QStringLiteral("401")), qPrintable(e.message()));
        }
        QCOMPARE(ann.client->connectionState(), MediaRoomConnectionState::disconnected);
        // The exception is how a failed join is reported: the client stays disconnected and sends
        // no event, not even roomDisconnected.
        QVERIFY(ann.events.isEmpty());
    }
};

TALVO_TEST_GUILESS_MAIN(TestMediaRoomClient)
#include "tst_mediaroomclient.moc"
