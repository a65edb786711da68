/*
 * Steps the group room scenario through a fake clock over scripted services: the test sets the
 * stored conversations, live rooms and media, and the calls the scenario makes are recorded as
 * text in actions. Alpha acts as host, joining or creating a room and ending it, while beta as
 * guest waits for a room and stays until it is gone. The tests rely on the scenario's timing: 500
 * ms between polls, 10 s from connected to the host's success, 240 s for a wait, and 200 ms from
 * the final result to the exit call.
 */
#include "AutomationTestRun.h"
#include "automation/GroupCallCapFlow.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Type 1 is what findGroup accepts as a group; the rows below use types 0 and 2 for conversations
// it must pass over.
LocalConversation conversation(qint64 id, int type, const QString &title)
{
    LocalConversation::Fields fields;
    fields.conversationId = id;
    fields.type = type;
    fields.title = title;
    return LocalConversation(fields);
}

// The conversation id is fixed, so the room belongs under key 5 of the scripted rooms. The
// participant count is taken from the list and stays in step with it.
ActiveGroupVoiceRoom roomWith(const QString &roomId, const QStringList &uins)
{
    ActiveGroupVoiceRoom room;
    room.roomId = roomId;
    room.conversationId = 5;
    for (const QString &uin : uins) {
        room.participants.insert(uin, GroupVoiceRoomParticipant{uin, {}});
    }
    room.participantCount = static_cast<int>(uins.size());
    return room;
}

// Media is scripted apart from the room's own participant list, so a test can let a role be in the
// room while the media doesn't see it yet.
GroupCallMediaSnapshot mediaOf(const QString &roomId, const QStringList &uins)
{
    GroupCallMediaSnapshot media;
    media.roomId = roomId;
    media.connectionState = GroupCallMediaConnectionState::connected;
    for (const QString &uin : uins) {
        media.participants.append(GroupCallMediaParticipantSnapshot{uin, false, false});
    }
    return media;
}

// A guest (the run's role) in a live room of "Stand Core" whose media sees both expected roles.
void startGuestInLiveRoom(AutomationTestRun &run)
{
    run.services->storedConversations = {conversation(5, 1, "Stand Core")};
    run.services->rooms[5] = roomWith(QStringLiteral("room-1"), {QStringLiteral("100002")});
    run.services->media = mediaOf(QStringLiteral("room-1"), {QStringLiteral("100001"), QStringLiteral("100002")});
    run.start();
}

} // namespace

// The group voice room scenario over scripted services.
class TestAutomationGroupFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A found id of 0 stands for no match, so no row may use 0 as the id of a real group.
    void findingTheGroup_data()
    {
        QTest::addColumn<QList<LocalConversation>>("stored");
        QTest::addColumn<qint64>("found");
        // Only the outer spaces are dropped before the comparison: "  Stand Core " matches, while
        // another case or a doubled inner space does not.
        QTest::newRow("surrounding spaces ignored")
            << QList<LocalConversation>{conversation(5, 1, "  Stand Core ")} << qint64(5);
        QTest::newRow("case differs") << QList<LocalConversation>{conversation(5, 1, "stand core")} << qint64(0);
        QTest::newRow("inner spaces differ")
            << QList<LocalConversation>{conversation(5, 1, "Stand  Core")} << qint64(0);
        QTest::newRow("not a group") << QList<LocalConversation>{conversation(5, 2, "Stand Core")} << qint64(0);
        // Conversation 9 has the right title but the wrong type, so the search passes it.
        // Conversation 7 then wins over 5 because it is stored earlier, not because of its id.
        QTest::newRow("first in store order")
            << QList<LocalConversation>{conversation(0 + 9, 0, "Stand Core"), conversation(7, 1, "Stand Core"),
                                        conversation(5, 1, "Stand Core")}
            << qint64(7);
    }

    void findingTheGroup()
    {
        QFETCH(QList<LocalConversation>, stored);
        QFETCH(qint64, found);
        const auto group = GroupCallCapFlow::findGroup(stored, QStringLiteral("Stand Core"));
        QCOMPARE(group ? group->conversationId() : qint64(0), found);
    }

    void noGroupTimesOut()
    {
        AutomationTestRun run(DesktopAutomationScenario::groupCallCap, QStringLiteral("alpha"));
        // The title differs in case only, so the lookup keeps failing and the run stays in ready
        // until the wait is over.
        run.services->storedConversations = {conversation(5, 1, "stand core")};
        run.start();
        QTRY_COMPARE(run.phase(), QStringLiteral("ready"));
        run.clock.clock.advance(240s);
        QTRY_COMPARE(run.phase(), QStringLiteral("failed"));
        QCOMPARE(run.ownState().value(QLatin1String("error")).toString(),
                 QStringLiteral("Timed out waiting for group conversation \"Stand Core\" (alpha)."));
        // The roster is requested again while waiting, so that a group which arrives late can
        // still be found.
        QVERIFY(run.services->actions.count(QStringLiteral("syncConversationRoster")) > 1);
        // The failed state is written first and the exit call follows 200 ms later, so the clock
        // has to move once more.
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{1});
    }

    void aLiveRoomIsJoinedNotCreated()
    {
        AutomationTestRun run(DesktopAutomationScenario::groupCallCap, QStringLiteral("alpha"));
        run.services->storedConversations = {conversation(5, 1, "Stand Core")};
        // The room holds only 100002, the other role, so alpha (100001) finds a live room it is
        // not in and has to join it.
        run.services->rooms[5] = roomWith(QStringLiteral("room-old"), {QStringLiteral("100002")});
        run.start();
        QTRY_COMPARE(run.phase(), QStringLiteral("joining_room"));
        QTRY_VERIFY(run.services->actions.contains(QStringLiteral("joinGroupVoiceRoom room-old")));
        // Joining the recorded calls into one text finds a create call whatever arguments it was
        // made with.
        QVERIFY(!run.services->actions.join(u';').contains(QStringLiteral("createGroupVoiceRoom")));
        run.clock.clock.advance(500ms);
        QTRY_VERIFY(run.services->actions.contains(QStringLiteral("ensureMedia room-old")));
        // The media is filled in two steps to show that being connected is not enough: with one of
        // two expected roles visible the phase must not move.
        run.services->media = mediaOf(QStringLiteral("room-old"), {QStringLiteral("100001")});
        run.clock.clock.advance(500ms);
        // QTRY_COMPARE would pass at once on an unchanged phase, so the events are processed by
        // hand to let the poll that is now due run before the check.
        QCoreApplication::processEvents();
        QCOMPARE(run.phase(), QStringLiteral("joining_room")); // its own media sees only itself
        run.services->media = mediaOf(QStringLiteral("room-old"), {QStringLiteral("100001"), QStringLiteral("100002")});
        run.clock.clock.advance(500ms);
        QTRY_COMPARE(run.phase(), QStringLiteral("connected"));
        QCOMPARE(run.ownState().value(QLatin1String("mediaParticipantCount")), QJsonValue(2));
        // The host stays connected for 10 s before it reports success and ends the room, which
        // leaves slower guests time to see everybody.
        run.clock.clock.advance(10s);
        QTRY_COMPARE(run.phase(), QStringLiteral("success"));
        // Ending the room is the host's last call, so nothing may be asked of the services after
        // it.
        QCOMPARE(run.services->actions.last(), QStringLiteral("endGroupVoiceRoom room-old"));
        QVERIFY(run.trace().contains(QStringLiteral("] group_call_cap host_end room=room-old conv=5\n")));
        QCOMPARE(run.ownReport().value(QLatin1String("participantCount")), QJsonValue(2));
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{0});
    }

    // With no live room scripted, the host has to create one. Its media shows both roles from the
    // start, so the run reaches connected without further help.
    void theHostCreatesTheRoom()
    {
        AutomationTestRun run(DesktopAutomationScenario::groupCallCap, QStringLiteral("alpha"));
        run.services->storedConversations = {conversation(5, 1, "Stand Core")};
        run.services->createdRoom.roomId = QStringLiteral("room-new");
        // The created room's count of 1 differs from the media's 2, so the checks below can tell
        // which of the two was reported.
        run.services->createdRoom.participantCount = 1;
        run.services->media = mediaOf(QStringLiteral("room-new"), {QStringLiteral("100001"), QStringLiteral("100002")});
        run.start();
        QTRY_COMPARE(run.phase(), QStringLiteral("connected"));
        QVERIFY(run.services->actions.contains(QStringLiteral("createGroupVoiceRoom 5")));
        QVERIFY(!run.services->actions.join(u';').contains(QStringLiteral("joinGroupVoiceRoom")));
        // At this point the state still carries the created room's own count, although the media
        // already lists two participants.
        QCOMPARE(run.ownState().value(QLatin1String("participantCount")), QJsonValue(1));
        run.clock.clock.advance(10s);
        QTRY_COMPARE(run.phase(), QStringLiteral("success"));
        QCOMPARE(run.ownState().value(QLatin1String("participantCount")), QJsonValue(2)); // the larger count
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{0});
    }

    // A guest that left once its own media saw everybody would take itself out of the room before a
    // slower one saw everybody: it reports success at once and stays until the host ends the room.
    void aGuestStaysUntilTheRoomEnds()
    {
        AutomationTestRun run(DesktopAutomationScenario::groupCallCap, QStringLiteral("beta"));
        run.services->storedConversations = {conversation(5, 1, "Stand Core")};
        run.services->rooms[5] = roomWith(QStringLiteral("room-1"), {QStringLiteral("100002")});
        run.services->media = mediaOf(QStringLiteral("room-1"), {QStringLiteral("100001"), QStringLiteral("100002")});
        run.start();
        // The guest gets here without the clock being advanced by the test: unlike the host, it
        // has no 10 s hold before success.
        QTRY_COMPARE(run.phase(), QStringLiteral("success"));
        run.clock.clock.advance(60s);
        QCoreApplication::processEvents();
        QVERIFY(run.exitCodes.isEmpty());
        // The room's disappearance is the guest's signal to finish, and it notices at its next
        // poll, at most 500 ms later.
        run.services->rooms.erase(5);
        run.clock.clock.advance(500ms);
        QCoreApplication::processEvents();
        // Ending the room is the host's part; a guest that did so would throw the others out.
        QVERIFY(!run.services->actions.join(u';').contains(QStringLiteral("endGroupVoiceRoom")));
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{0});
        QCOMPARE(run.phase(), QStringLiteral("success"));
    }

    // Its result is written already: a room that never ends only delays the finish.
    void aGuestWhoseRoomNeverEndsFinishesAfterTheWait()
    {
        AutomationTestRun run(DesktopAutomationScenario::groupCallCap, QStringLiteral("beta"));
        run.services->storedConversations = {conversation(5, 1, "Stand Core")};
        run.services->rooms[5] = roomWith(QStringLiteral("room-1"), {QStringLiteral("100002")});
        run.services->media = mediaOf(QStringLiteral("room-1"), {QStringLiteral("100001"), QStringLiteral("100002")});
        run.start();
        QTRY_COMPARE(run.phase(), QStringLiteral("success"));
        // The two steps bracket the limit: after 239 s the guest is still waiting, and at 240 s it
        // gives up and exits 200 ms later.
        run.clock.clock.advance(239s);
        QCoreApplication::processEvents();
        QVERIFY(run.exitCodes.isEmpty());
        run.clock.clock.advance(1s);
        QCoreApplication::processEvents();
        run.clock.clock.advance(200ms);
        // The code is 0 because success came before the timeout. A wait that runs out before
        // success gives 1, as in aGuestWaitsForTheReplay.
        QTRY_COMPARE(run.exitCodes, QList<int>{0});
        QCOMPARE(run.phase(), QStringLiteral("success"));
    }

    // A guest never creates the missing room itself. It stays in waiting_room, asks for the room
    // at each poll, and fails when 240 s have passed.
    void aGuestWaitsForTheReplay()
    {
        AutomationTestRun run(DesktopAutomationScenario::groupCallCap, QStringLiteral("beta"));
        run.services->storedConversations = {conversation(5, 1, "Stand Core")};
        run.start();
        QTRY_COMPARE(run.phase(), QStringLiteral("waiting_room"));
        run.clock.clock.advance(240s);
        QTRY_COMPARE(run.phase(), QStringLiteral("failed"));
        QCOMPARE(run.ownState().value(QLatin1String("error")).toString(),
                 QStringLiteral("Timed out waiting for remote room replay (beta)."));
        // One request per 500 ms over 240 s makes 480. The single large clock step must therefore
        // run each poll due within it, and a changed interval or first poll changes this number.
        QCOMPARE(run.services->actions.count(QStringLiteral("syncGroupVoiceRoom 5")), 480); // every poll asks
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{1});
    }
};

TALVO_TEST_MAIN(TestAutomationGroupFlow)
#include "tst_automationgroupflow.moc"
