/*
 * Checks the group voice room screen on two levels: the text and ordering functions are called
 * directly with fixed input, and the view model or the whole QML page is run on a chat device
 * against a fake server. Before each test a new world is built in which the other member has
 * created a group with the own device in it, and afterwards it is taken down again. The room tests
 * start a room from one side, open a screen and read the outcome from the screen's properties, the
 * fake engine's log and the recording wake lock. Room audio is simulated by publishing media
 * snapshots by hand.
 */
#include "CallsViewFixture.h"
#include "chat/ChatCore.h"
#include "chat/ChatContext.h"
#include "chat/ChatService.h"
#include "protocol/CallRequests.h"
#include "protocol/RequestType.h"
#include "support/ChatTestWorld.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/calls/GroupCallRoomScreenViewModel.h"
#include "ui/calls/GroupCallRoomText.h"
#include "ui/calls/RoomParticipantModel.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/theme/ThemeNotifier.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Qt Test keeps table values as QVariant, so the optional snapshot has to be a known metatype
// before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(std::optional<GroupCallMediaSnapshot>)

namespace {

// Builds a snapshot for the text tables, with the fixed room id "r1" and no participants. Tests
// that work on a real room dereference the result and put the real room id in its place.
std::optional<GroupCallMediaSnapshot> media(GroupCallMediaConnectionState state, bool muted = false,
                                            std::optional<QString> error = std::nullopt)
{
    GroupCallMediaSnapshot snapshot;
    snapshot.roomId = QStringLiteral("r1");
    snapshot.connectionState = state;
    snapshot.muted = muted;
    snapshot.error = std::move(error);
    return snapshot;
}

} // namespace

// The group voice room screen: its texts and order of participants by tables, and the screen on
// rooms of the development server (fake media client), its buttons, its own wake lock and its
// paced member fetches.
class TestGroupCallRoom : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    // The device under test. Its engines, chat service and wake lock are reached through this
    // pointer, so references taken from it end with cleanup().
    std::unique_ptr<ChatTestDevice> _own;
    std::unique_ptr<ChatTestPeer> _member;
    // The screens get this as a raw pointer, so it has to outlive them. They are locals of the
    // test functions and are gone before cleanup() resets it.
    std::unique_ptr<ChatSessionHandle> _handle;
    // The lock handed to the room screens, separate from the device's own wakeLock. It is shared
    // because the factory set in init() holds it too, and its list of switches shows each change
    // in order.
    std::shared_ptr<RecordingWakeLock> _screenLock;
    qint64 _group = 0;

    FakeGroupVoiceMediaEngine &_media() { return *_own->engines().groupVoiceEngine; }
    // Returns the log itself and not a copy, so a test can clear it and then look only at what was
    // added later.
    QStringList &_engine() { return _own->engines().log->entries; }
    QString _memberUin() const { return _member->uin(); }
    // The member's name as the group's member list gives it.
    QString _memberName()
    {
        // Asks the server through the own device, so each call sends a member list request of its
        // own. A test that counts such requests has to call this before it takes its starting
        // count.
        for (const GroupMember &member : TestAsync::run(_own->chat().listGroupMembers(_group))) {
            if (QString::number(member.uin) == _memberUin()) {
                return member.displayName;
            }
        }
        // Empty when the member is not in the list. A test that goes on to compare names should
        // rule this out first, or it could match an empty name.
        return {};
    }

    // Opens a screen the way the page would need it: UIN and group are set first and the chat
    // last, so both are in place when the service is attached. The caller owns the screen, and its
    // destruction counts as closing the room.
    std::unique_ptr<GroupCallRoomScreenViewModel> _screen()
    {
        auto screen = std::make_unique<GroupCallRoomScreenViewModel>();
        screen->setSelfUin(_own->uin());
        screen->setConversationId(_group);
        screen->setChat(_handle.get());
        return screen;
    }

    // The member starts a room in the group; the own device learns it.
    QString _memberStartsRoom()
    {
        const GroupCallRoomResult live = TestAsync::run(CallRequests::createGroupCallRoom(_member->client(), _group));
        // QTRY_VERIFY contains a plain "return;" for the failing case, which does not compile in a
        // function that returns a QString. The lambda gives it a void function to leave. On a
        // timeout the test is marked failed, yet this helper still goes on and returns the room
        // id.
        [&] { QTRY_VERIFY(_own->chat().groupVoiceRoomForConversation(_group)); }();
        return live.roomId;
    }

    // Plays the part of the media client. The snapshot is stored before it is published, so code
    // that reads the engine's current state while handling the change sees the same values.
    void _publishMedia(GroupCallMediaSnapshot snapshot)
    {
        _media().snapshot = snapshot;
        _media().states.publish(snapshot);
    }

private Q_SLOTS:
    // The texts follow the language once the application's texts exist.
    void initTestCase()
    {
        // Qt Quick Controls takes its style when the first QML that imports it is loaded, so the
        // style is set once here, ahead of every page.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        AppLocalizations::instance();
    }

    // Qt Test calls this before each row of a table as well as before each plain test, so no row
    // sees rooms, log entries or lock switches left by another.
    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _world = std::make_unique<ChatTestWorld>();
        ChatTestNetwork &network = _world->network;
        _own = network.startedChatDevice(network.createAccount(QStringLiteral("Ann")));
        _member = network.peer(network.createAccount(QStringLiteral("Bo")));
        // The other member creates the group, so the own device is a plain member of it. Tests on
        // who may end a room depend on this.
        _group = _member->createGroup(QStringLiteral("Choir"), {_own->uin().toLongLong()});
        // The group is made by another client and reaches the own device later. Each try asks for
        // the conversation again until it is there.
        QTRY_VERIFY(TestAsync::run(_own->chat().getConversation(_group)).has_value());
        _handle = handleOf(*_own);
        _screenLock = std::make_shared<RecordingWakeLock>();
        // Has to be set before a screen takes its lock. The lambda holds its own reference to the
        // lock, which cleanup() drops by setting an empty factory.
        GroupCallRoomScreenViewModel::setWakeLockFactory([lock = _screenLock] { return lock; });
    }

    // Takes things down against the order of init(): the factory and the handle go before the
    // device they belong with, and both clients go before the world whose network they use.
    void cleanup()
    {
        GroupCallRoomScreenViewModel::setWakeLockFactory({});
        _handle.reset();
        _own.reset();
        _member.reset();
        _world.reset();
        // Language and theme live in process-wide singletons. Without this reset, the Russian part
        // of participantTexts() would leak into later tests that expect English.
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    // Not having joined outranks the media state: the first row is connected and still gets the
    // invitation to join. Once joined, a missing snapshot reads like idle, and a failure shows its
    // own error text in place of the general one, except for the one error code that has a
    // readable sentence.
    void mediaStatusTexts_data()
    {
        QTest::addColumn<bool>("joined");
        QTest::addColumn<std::optional<GroupCallMediaSnapshot>>("snapshot");
        QTest::addColumn<QString>("text");
        using S = GroupCallMediaConnectionState;
        QTest::newRow("not joined") << false << media(S::connected)
                                    << "Join this room to appear in the participant list.";
        QTest::newRow("no snapshot reads as idle") << true << std::optional<GroupCallMediaSnapshot>()
                                                   << "Tap Join to connect room audio.";
        QTest::newRow("idle") << true << media(S::idle) << "Tap Join to connect room audio.";
        QTest::newRow("connecting") << true << media(S::connecting) << "Connecting room audio…";
        QTest::newRow("connected") << true << media(S::connected) << "Room audio is live.";
        QTest::newRow("connected, muted") << true << media(S::connected, true)
                                          << "Room audio is live. Your microphone is muted.";
        QTest::newRow("reconnecting") << true << media(S::reconnecting) << "Reconnecting room audio…";
        QTest::newRow("disconnecting") << true << media(S::disconnecting) << "Disconnecting room audio…";
        QTest::newRow("failed") << true << media(S::failed) << "Room audio failed to connect.";
        QTest::newRow("failed with a text") << true << media(S::failed, false, QStringLiteral("ICE failed"))
                                            << "ICE failed";
        QTest::newRow("failed, no media access")
            << true << media(S::failed, false, QStringLiteral("group_voice_media_unavailable"))
            << "This server did not provide LiveKit room access for group audio.";
    }
    void mediaStatusTexts()
    {
        QFETCH(bool, joined);
        QFETCH(std::optional<GroupCallMediaSnapshot>, snapshot);
        QFETCH(QString, text);
        QCOMPARE(GroupCallRoomText::mediaStatus(joined, snapshot), text);
    }

    // In contrast to mediaStatus(), a failed state alone gives no text here; only a stored error
    // does. An error that is set but empty counts as none, and the known code is translated in the
    // idle state too.
    void mediaErrorTexts_data()
    {
        QTest::addColumn<std::optional<GroupCallMediaSnapshot>>("snapshot");
        QTest::addColumn<QString>("text");
        using S = GroupCallMediaConnectionState;
        QTest::newRow("none") << std::optional<GroupCallMediaSnapshot>() << QString();
        QTest::newRow("no error") << media(S::failed) << QString();
        QTest::newRow("empty error") << media(S::failed, false, QString()) << QString();
        QTest::newRow("unavailable") << media(S::idle, false, QStringLiteral("group_voice_media_unavailable"))
                                     << "This server did not provide LiveKit room access for group audio.";
        QTest::newRow("other") << media(S::failed, false, QStringLiteral("timeout")) << "timeout";
    }
    void mediaErrorTexts()
    {
        QFETCH(std::optional<GroupCallMediaSnapshot>, snapshot);
        QFETCH(QString, text);
        QCOMPARE(GroupCallRoomText::mediaError(snapshot), text);
    }

    // The two flags of a participant snapshot are muted and then speaking. Speaking wins when both
    // are set, so {"7", true, true} reads "Speaking" and only {"7", true, false} reads "Muted". No
    // snapshot means the audio is still connecting.
    void participantTexts()
    {
        QCOMPARE(GroupCallRoomText::participantStatus(std::nullopt), QStringLiteral("Connecting audio"));
        QCOMPARE(GroupCallRoomText::participantStatus(GroupCallMediaParticipantSnapshot{"7", true, true}),
                 QStringLiteral("Speaking"));
        QCOMPARE(GroupCallRoomText::participantStatus(GroupCallMediaParticipantSnapshot{"7", true, false}),
                 QStringLiteral("Muted"));
        QCOMPARE(GroupCallRoomText::participantStatus(GroupCallMediaParticipantSnapshot{"7", false, false}),
                 QStringLiteral("Listening"));
        // UIN 9 has an empty name and UIN 8 has no entry; both fall back to "UIN" and the number.
        // The second argument of displayName() is the own UIN, which gives "Me" without a look at
        // the names.
        const QMap<QString, QString> names{{"7", "Bo"}, {"9", ""}};
        QCOMPARE(GroupCallRoomText::displayName("5", "5", names), QStringLiteral("Me"));
        QCOMPARE(GroupCallRoomText::displayName("7", "5", names), QStringLiteral("Bo"));
        QCOMPARE(GroupCallRoomText::displayName("8", "5", names), QStringLiteral("UIN 8"));
        QCOMPARE(GroupCallRoomText::displayName("9", "5", names), QStringLiteral("UIN 9"));
        QCOMPARE(GroupCallRoomText::participantCount(1), QStringLiteral("1 participants"));
        QCOMPARE(GroupCallRoomText::speaker(QStringLiteral("Bo")), QStringLiteral("Speaking now: Bo"));
        QCOMPARE(GroupCallRoomText::speaker(std::nullopt), QStringLiteral("No one is speaking right now."));
        QCOMPARE(GroupCallRoomText::joined(QDateTime(QDate(2026, 3, 1), QTime(7, 5))), QStringLiteral("Joined 07:05"));

        // The language is switched in the middle of the test, so the calls below show that the
        // texts are looked up at each call and not kept from the English ones above.
        LocaleNotifier::instance().setValue(QStringLiteral("ru"));
        QCOMPARE(GroupCallRoomText::participantCount(3), QStringLiteral("3 участников"));
        QCOMPARE(GroupCallRoomText::displayName("5", "5", names), QStringLiteral("Я"));
        QCOMPARE(GroupCallRoomText::displayName("8", "5", names), QStringLiteral("UIN 8"));
        QCOMPARE(GroupCallRoomText::mediaStatus(true, media(GroupCallMediaConnectionState::connecting)),
                 QStringLiteral("Подключаем аудио комнаты..."));
        QCOMPARE(GroupCallRoomText::joined(QDateTime(QDate(2026, 3, 1), QTime(17, 5))),
                 QStringLiteral("Подключился: 17:05"));
    }

    // The own UIN 5 comes first although it joined last, 60 seconds after t0. UIN 20 follows
    // because it joined 5 seconds before the remaining two, which share t0 and are told apart by
    // their text.
    void ordersTheOwnUinFirstThenByJoinTime()
    {
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        ActiveGroupVoiceRoom room;
        room.participants.insert("30", {"30", t0});
        room.participants.insert("100", {"100", t0});
        room.participants.insert("5", {"5", t0.addSecs(60)});
        room.participants.insert("20", {"20", t0.addSecs(-5)});
        QStringList order;
        for (const GroupVoiceRoomParticipant &participant : RoomParticipantModel::ordered(room, "5")) {
            order << participant.uin;
        }
        // Equal times by UIN text in character order: "100" before "30".
        QCOMPARE(order, (QStringList{"5", "20", "100", "30"}));
    }

    // Follows one visit from start to end: seeing a room someone else started, joining, hearing
    // the member speak, using the controls and leaving. The steps build on each other, as each
    // expects the state the one before it left.
    void aMemberJoinsSpeaksAndLeaves()
    {
        const QString roomId = _memberStartsRoom();
        const auto screen = _screen();
        QVERIFY(screen->hasRoom());
        QVERIFY(!screen->joined());
        QCOMPARE(screen->joinLeaveLabel(), QStringLiteral("Join voice chat"));
        QCOMPARE(screen->mediaStatusText(), QStringLiteral("Join this room to appear in the participant list."));
        // The member started the room; a plain member may not end it.
        QVERIFY(!screen->canEndForAll());
        // Names are fetched after the screen opens: until then the UIN stands in.
        QCOMPARE(screen->participants()->rows().first().name, "UIN " + _memberUin());
        const QString name = _memberName();
        QVERIFY(!name.isEmpty());
        QTRY_COMPARE(screen->participants()->rows().first().name, name);
        QCOMPARE(screen->participants()->rows().first().key, "group-voice-" + _memberUin());

        screen->joinOrLeave();
        // Checked before events run again: the join is still on its way here, and the waiting
        // checks below let it finish.
        QVERIFY(screen->busy());
        QTRY_VERIFY(screen->joined());
        QTRY_VERIFY(!screen->busy());
        // Joining on the server and connecting the audio are separate steps, so the engine's log
        // is polled for the connect with this room's id.
        QTRY_VERIFY(_engine().contains("connect " + roomId));
        QCOMPARE(screen->joinLeaveLabel(), QStringLiteral("Leave room"));
        // After joining, the own row is put first, which moves the member to index 1 in the checks
        // further down.
        QCOMPARE(screen->participants()->rows().first().name, QStringLiteral("Me"));
        QCOMPARE(_screenLock->switches, QList<bool>{true});

        // The member is speaking and the own device is neither muted nor speaking. Speakers are
        // given twice, since the snapshot has a flag for each participant and a separate list of
        // speaking UINs.
        GroupCallMediaSnapshot live = *media(GroupCallMediaConnectionState::connected);
        live.roomId = roomId;
        live.participants = {{_own->uin(), false, false}, {_memberUin(), false, true}};
        live.speakingUins = {_memberUin()};
        _publishMedia(live);
        QTRY_COMPARE(screen->speakerText(), "Speaking now: " + name);
        QCOMPARE(screen->mediaStatusText(), QStringLiteral("Room audio is live."));
        QVERIFY(screen->mediaControlsEnabled());
        QVERIFY(screen->participants()->rows().at(1).speaking);
        QVERIFY(screen->participants()->rows().at(1).detail.endsWith(QStringLiteral(" • Speaking")));

        screen->toggleMute();
        QTRY_VERIFY(_engine().contains("setMuted"));
        // Each action sets the screen busy for a while, so the test waits for it to end before it
        // starts the next one.
        QTRY_VERIFY(!screen->busy());
        screen->toggleSpeaker();
        QTRY_VERIFY(_engine().contains("setSpeakerOn"));
        QTRY_VERIFY(!screen->busy());

        // A spy records only what is emitted after it was made, so it has to exist before the
        // leave is started.
        QSignalSpy closed(screen.get(), &GroupCallRoomScreenViewModel::closeRequested);
        // The same call that joined now leaves, because the screen is in the room. Leaving asks
        // the page to close exactly once and switches the screen's lock off again.
        screen->joinOrLeave();
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(_screenLock->switches, (QList<bool>{true, false}));
    }

    // Two holders keep the display on at once, and each must release only its own hold. If the
    // room screen used the device's lock, closing it would let the display sleep during the video
    // call.
    void closingTheRoomLeavesAVideoCallsHold()
    {
        // The chat service holds the display for a video call through its own lock.
        _own->wakeLock->setOn(true);
        _memberStartsRoom();
        {
            // The inner scope destroys the screen while the room is still joined, so the release
            // comes from closing the screen and not from leaving the room.
            const auto screen = _screen();
            screen->joinOrLeave();
            QTRY_VERIFY(screen->joined());
            QTRY_VERIFY(screen->keepsScreenOn());
        }
        QCOMPARE(_screenLock->switches, (QList<bool>{true, false}));
        QCOMPARE(_own->wakeLock->switches, QList<bool>{true});
    }

    // The own device did not create the group, so its right to end the room comes from having
    // started the room. Creating it also joins it, which is why the screen is joined without a
    // call to joinOrLeave().
    void theStarterEndsTheRoomForAll()
    {
        const GroupCallRoomResult created = TestAsync::run(_own->chat().createGroupVoiceRoom(_group));
        const auto screen = _screen();
        QVERIFY(screen->joined());
        QVERIFY(screen->canEndForAll());
        QSignalSpy closed(screen.get(), &GroupCallRoomScreenViewModel::closeRequested);
        screen->endForAll();
        QTRY_COMPARE(closed.size(), 1);
        QTRY_VERIFY(!_own->chat().groupVoiceRoomForConversation(_group));
        // A screen opened after the room has gone shows the ended text, and still finds the title
        // through the conversation. The title is polled because it may arrive after the screen
        // opens.
        const auto after = _screen();
        QVERIFY(!after->hasRoom());
        QCOMPARE(after->endedText(), QStringLiteral("This voice chat has ended."));
        QTRY_COMPARE(after->title(), QStringLiteral("Choir"));
        Q_UNUSED(created);
    }

    void withoutMediaAccessNoAttemptIsMade()
    {
        // Takes the media address away before the room is created, so the server has none to hand
        // out. The store belongs to this test's world and the change goes with it.
        _world->network.server().store().callSettings().groupCallMediaUrl.reset();
        const GroupCallRoomResult created = TestAsync::run(_own->chat().createGroupVoiceRoom(_group));
        GroupCallMediaSnapshot unavailable;
        unavailable.roomId = created.roomId;
        unavailable.error = QStringLiteral("group_voice_media_unavailable");
        _publishMedia(unavailable);
        // Drops what creating the room may have logged, so that the check at the end covers only
        // what the open screen sets off.
        _engine().clear();
        const auto screen = _screen();
        QVERIFY(screen->joined());
        QCOMPARE(screen->mediaErrorText(),
                 QStringLiteral("This server did not provide LiveKit room access for group audio."));
        // Something that should not happen cannot be polled for, so events run for a fixed time
        // before the log is read.
        QTest::qWait(50);
        QVERIFY(!_engine().join(' ').contains(QStringLiteral("connect ")));
    }

    void memberFetchesArePaced()
    {
        _memberStartsRoom();
        const QString name = _memberName();
        const auto screen = _screen();
        QTRY_COMPARE(screen->participants()->rows().first().name, name);
        // Taken once the name is on screen, so the lookup in _memberName() and the screen's first
        // fetch are both in the count already.
        const int before = _world->network.framesFrom(*_own, RequestType::listGroupMembers);
        // Typing and other pushes change the conversations many times a second: within the
        // second after the last fetch started they make one more fetch, a second after it.
        for (int i = 0; i < 6; ++i) {
            _own->chat().core().context->announceConversations();
            QCoreApplication::processEvents();
        }
        // Real time passes here but the fake clock stands still, so the second has not run out and
        // the count must not change.
        QTest::qWait(100);
        QCOMPARE(_world->network.framesFrom(*_own, RequestType::listGroupMembers), before);
        // The second passes on the fake clock and the six changes together give a single fetch.
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(_world->network.framesFrom(*_own, RequestType::listGroupMembers), before + 1);
        // Five more seconds without a change bring nothing: the delayed fetch does not repeat
        // itself. They also put the last fetch far enough back for the final step, which needs no
        // advance of the clock.
        _world->fake.clock.advance(5s);
        QTest::qWait(100);
        QCOMPARE(_world->network.framesFrom(*_own, RequestType::listGroupMembers), before + 1);
        // A change long after the last fetch fetches at once.
        _own->chat().core().context->announceConversations();
        QTRY_COMPARE(_world->network.framesFrom(*_own, RequestType::listGroupMembers), before + 2);
    }

    // Gives nine rows, three looks for each of the three states. The theme travels as an int,
    // which needs no metatype of its own.
    void thePageShowsEachState_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("state");
        for (const QString &state : {QStringLiteral("outside"), QStringLiteral("live"), QStringLiteral("ended")}) {
            QTest::addRow("%s en dark", qPrintable(state)) << "en" << int(ThemeMode::dark) << state;
            QTest::addRow("%s en light", qPrintable(state)) << "en" << int(ThemeMode::light) << state;
            QTest::addRow("%s ru light", qPrintable(state)) << "ru" << int(ThemeMode::light) << state;
        }
    }
    void thePageShowsEachState()
    {
        QFETCH(QString, language);
        QFETCH(int, theme);
        QFETCH(QString, state);
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(ThemeMode(theme));
        QString roomId;
        // In the ended state no room is started at all; the page treats a group without a room as
        // one whose room is over.
        if (state != QStringLiteral("ended")) {
            roomId = _memberStartsRoom();
        }
        if (state == QStringLiteral("live")) {
            // Joins through the chat service before the page exists, so the page has to pick up a
            // room already joined and a snapshot already published.
            TestAsync::run(_own->chat().joinGroupVoiceRoom(roomId));
            GroupCallMediaSnapshot live = *media(GroupCallMediaConnectionState::connected, true);
            live.roomId = roomId;
            live.participants = {{_own->uin(), true, false}, {_memberUin(), false, true}};
            live.speakingUins = {_memberUin()};
            _publishMedia(live);
        }
        ShownView view(QStringLiteral("qrc:/Talvo/Calls/GroupCallRoomScreen.qml"),
                       {{QStringLiteral("chat"), QVariant::fromValue(_handle.get())},
                        {QStringLiteral("conversationId"), _group}},
                       QSize(400, 720));
        QVERIFY2(view.item, qPrintable(view.error));
        QQuickWindow &window = view.window;
        // An item that was not created counts as hidden, so the checks hold whether the page hides
        // a part or leaves it out.
        const auto visible = [&](const QString &name) {
            QQuickItem *found = QmlTestSupport::findItem(&window, name);
            return found && found->isVisible();
        };
        QCOMPARE(visible("roomEnded"), state == QStringLiteral("ended"));
        QCOMPARE(visible("roomJoinLeave"), state != QStringLiteral("ended"));
        QCOMPARE(visible("roomMute"), state == QStringLiteral("live"));
        if (state != QStringLiteral("ended")) {
            // The rows carry the participant's key as their name, and a list may create them a
            // little after the page.
            QTRY_VERIFY(visible("group-voice-" + _memberUin()));
        }
        QTest::qWait(200);
        // The picture is only saved, under a name such as room-live-ru-light; nothing is compared
        // with it here.
        QmlTestSupport::saveScreenshot(&window, QStringLiteral("room-%1-%2-%3").arg(state, language,
                                                                                 theme == int(ThemeMode::dark)
                                                                                     ? QStringLiteral("dark")
                                                                                     : QStringLiteral("light")));
    }
};

// The class has Q_OBJECT in a .cpp file, so the .moc file has to be included after it; otherwise
// its meta-object code is not built in and linking fails.
TALVO_TEST_MAIN(TestGroupCallRoom)
#include "tst_groupcallroom.moc"
