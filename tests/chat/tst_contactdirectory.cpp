/*
 * Exercises the contact, conversation, task and note calls of ChatService with one started device
 * and a second account that has no device of its own. Requests go to the development server, which
 * answers for real unless a test scripts a refusal or a reply for one request type. The tests then
 * compare three things: what the call returns, what the local store holds, and which changes were
 * announced. Announcements arrive after the call has returned, so expected ones are polled for and
 * unwanted ones are given 20 ms to show up.
 */
#include "chat/ChatCore.h"
#include "db/LocalConversation.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "protocol/TlvValue.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

using devserver::ServerConversation;

// Contacts, private conversations, tasks and notes against the development server.
class TestContactDirectory : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    // The other user exists as an account on the server only, so nothing on that side reacts to
    // what the device does.
    AuthenticatedClientSession _other;

    devserver::DevServer &_server() { return _world->network.server(); }
    ChatService &_chat() { return _device->chat(); }
    qint64 _otherUin() const { return _other.session.uin.toLongLong(); }
    std::optional<LocalContact> _contact(const QString &uin) { return TestAsync::run(_chat().getContact(uin)); }
    // The name the server gives the other user.
    QString _serverName() { return TestAsync::run(_chat().lookupUser(_otherUin()))->displayName; }

    // Error 11 is the one refusal the directory treats as an answer, "nobody there"; other codes
    // reach the caller as failures.
    void _userNotFoundFor(quint8 requestType)
    {
        _server().scriptError(requestType, FrameType::error, 11, QStringLiteral("User not found."));
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        // The other account is created first and is not a contact yet; tests that need one add it
        // themselves.
        _other = _world->network.createAccount(QStringLiteral("Bea"));
        _device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
    }

    void cleanup()
    {
        _device.reset();
        _world.reset();
    }

    void anAcceptedContactIsLookedUpAndStored()
    {
        // Listening starts after the device has started up, and the count of one below belongs to
        // the call under test.
        ChatAnnouncements heard(_chat());
        QVERIFY(TestAsync::run(_chat().addContact(_otherUin())));
        const std::optional<LocalContact> stored = _contact(_other.session.uin);
        QVERIFY(stored);
        // The user that was looked up is also handed to the avatars, once.
        QCOMPARE(_device->seams().avatars->users.size(), 1);
        QCOMPARE(stored->displayName(), _serverName());
        QTRY_COMPARE(heard.contacts, 1);
    }

    void aContactTheServerDoesNotAcceptChangesNothing()
    {
        // The request itself succeeds, but its reply carries a false flag, which addContact()
        // returns as false.
        _server().scriptReply(RequestType::updateContact, RequestType::replyTo(RequestType::updateContact),
                              {{4, TlvValue::flag(false)}});
        ChatAnnouncements heard(_chat());
        QVERIFY(!TestAsync::run(_chat().addContact(_otherUin())));
        // The lookup comes after acceptance, so a contact that is not accepted costs no further
        // request.
        QCOMPARE(_server().frameCount(RequestType::lookupUser), 0);
        QVERIFY(!_contact(_other.session.uin));
        QTest::qWait(20);
        QCOMPARE(heard.contacts, 0);
    }

    void anAcceptedContactNobodyFindsIsAnnouncedButNotStored()
    {
        // Here the server accepts the contact and only the lookup that follows fails. The call
        // still returns true, but without the user's details there is nothing to store.
        _userNotFoundFor(RequestType::lookupUser);
        ChatAnnouncements heard(_chat());
        QVERIFY(TestAsync::run(_chat().addContact(_otherUin())));
        QVERIFY(!_contact(_other.session.uin));
        QTRY_COMPARE(heard.contacts, 1);
    }

    void removingAUserTheServerNoLongerKnowsDeletesTheContact()
    {
        // Added first so that there is a stored contact whose deletion can be seen.
        QVERIFY(TestAsync::run(_chat().addContact(_otherUin())));
        // The removal request is refused with "not found", which counts as done: the local contact
        // goes and the call returns true.
        _userNotFoundFor(RequestType::updateContact);
        QVERIFY(TestAsync::run(_chat().removeContact(_otherUin())));
        QVERIFY(!_contact(_other.session.uin));
    }

    void removingFailsOnOtherRefusals()
    {
        QVERIFY(TestAsync::run(_chat().addContact(_otherUin())));
        _server().scriptError(RequestType::updateContact, FrameType::error, 12, QStringLiteral("Permission denied."));
        // Held as a pending task so that the error code can be read from it.
        auto removal = PendingTask<bool>(_chat().removeContact(_otherUin()));
        QTRY_VERIFY(removal.isDone());
        QCOMPARE(removal.errorCode(), std::optional<int>(12));
        // A refusal with code 12 must leave the stored contact in place, since the server still
        // has it.
        QVERIFY(_contact(_other.session.uin));
    }

    void lookupsFindNobodyOnUserNotFound_data()
    {
        QTest::addColumn<bool>("byUsername");
        QTest::newRow("by UIN") << false;
        QTest::newRow("by username") << true;
    }

    void lookupsFindNobodyOnUserNotFound()
    {
        QFETCH(bool, byUsername);
        _userNotFoundFor(RequestType::lookupUser);
        // Both lookups send the same request type, so one script covers both rows.
        const std::optional<ContactInfo> found = byUsername
            ? TestAsync::run(_chat().lookupUserByUsername(QStringLiteral("nobody")))
            : TestAsync::run(_chat().lookupUser(424242));
        QVERIFY(!found);
        // With the script gone the same kind of lookup finds an existing user, so a refused lookup
        // leaves nothing behind that blocks later ones.
        _server().clearScripts();
        QVERIFY(TestAsync::run(_chat().lookupUser(_otherUin())));
    }

    void startingAPrivateConversationStoresItAndMakesAContact()
    {
        const StartPmResult started = TestAsync::run(_chat().startPm(_otherUin(), {QStringLiteral("Bea at work")}));
        const std::optional<LocalConversation> stored = TestAsync::run(_chat().getConversation(started.conversationId));
        QVERIFY(stored);
        QCOMPARE(stored->type(), LocalConversation::typePrivate);
        QCOMPARE(stored->peerUin(), std::optional<QString>(_other.session.uin));
        QCOMPARE(stored->title(), std::optional<QString>(QStringLiteral("Bea at work")));
        // The contact is made after startPm() has returned, so it is polled for, while the
        // conversation is already stored.
        QTRY_VERIFY(_contact(_other.session.uin));
    }

    void savedMessagesNeedNoLookupAndNoContact()
    {
        // A baseline rather than zero, because start-up may have looked users up already.
        const int lookups = _server().frameCount(RequestType::lookupUser);
        const StartPmResult started = TestAsync::run(_chat().startSavedMessages());
        const std::optional<LocalConversation> stored = TestAsync::run(_chat().getConversation(started.conversationId));
        QVERIFY(stored);
        // Saved messages are a private conversation with oneself: the peer is the device's own
        // UIN.
        QCOMPARE(stored->peerUin(), std::optional<QString>(_device->uin()));
        // Gives a contact that is made late, as for other private conversations, the time to
        // appear before its absence is checked.
        QTest::qWait(20);
        QCOMPARE(_server().frameCount(RequestType::lookupUser), lookups);
        QCOMPARE(_server().frameCount(RequestType::updateContact), 0);
        QVERIFY(!_contact(_device->uin()));
    }

    // The active call's peer takes the name the user gives the contact.
    void renamingAContactRetitlesTheCallPeer()
    {
        QVERIFY(TestAsync::run(_chat().addContact(_otherUin())));
        ChatAnnouncements heard(_chat());
        TestAsync::run(_chat().setContactLocalDisplayName(_other.session.uin, {QStringLiteral("  Bea (sister) ")}));
        // The name is trimmed at both ends before it is passed on: "  Bea (sister) " becomes "Bea
        // (sister)".
        const QList<std::pair<QString, QString>> expected{{_other.session.uin, QStringLiteral("Bea (sister)")}};
        QCOMPARE(_device->seams().callTitles->retitles, expected);
        QTRY_COMPARE(heard.callHistory, 1);
        // These two are compared without a wait of their own, so they have to be announced no
        // later than the call history.
        QCOMPARE(heard.contacts, 1);
        QCOMPARE(heard.conversations, 1);
        // Clearing the local name falls back to the server's name, and the call peer is retitled
        // again.
        TestAsync::run(_chat().setContactLocalDisplayName(_other.session.uin, std::nullopt));
        QCOMPARE(_device->seams().callTitles->retitles.last().second, _serverName());
        // Nobody to rename without a contact.
        TestAsync::run(_chat().setContactLocalDisplayName(QStringLiteral("31337"), {QStringLiteral("Ghost")}));
        // Still two, from setting and clearing the name; the unknown UIN added none.
        QCOMPARE(_device->seams().callTitles->retitles.size(), 2);
    }

    void tasksAreCreatedAndMoved()
    {
        // The group is created in the server's own store, behind the client's back, so the roster
        // sync below is what makes it known to the device.
        const qint64 group = _server()
                                 .store()
                                 .conversations()
                                 .createGroup(ServerConversation::group, QStringLiteral("Team"),
                                              _device->uin().toLongLong(), {_otherUin()})
                                 .id;
        TestAsync::run(_chat().syncConversationRoster());
        CreateTaskOptions task;
        task.parentConversationId = group;
        task.title = QStringLiteral("Ship it");
        task.assigneeUin = _otherUin();
        task.description = QStringLiteral("by Friday");
        const std::optional<LocalConversation> created = TestAsync::run(_chat().createTask(task));
        QVERIFY(created);
        QCOMPARE(created->type(), LocalConversation::typeTask);
        QCOMPARE(created->parentConversationId(), std::optional<qint64>(group));
        QCOMPARE(created->taskAssigneeUin(), std::optional<QString>(_other.session.uin));
        QCOMPARE(created->taskDescription(), std::optional<QString>(QStringLiteral("by Friday")));

        const std::optional<LocalConversation> done =
            TestAsync::run(_chat().updateTaskStatus(created->conversationId(), 3));
        QVERIFY(done);
        QCOMPARE(done->taskStatus(), std::optional<int>(3));
        // The update changes the status alone; the assignee set at creation has to survive it.
        QCOMPARE(done->taskAssigneeUin(), std::optional<QString>(_other.session.uin));
        const QList<LocalConversation> ofGroup = TestAsync::run(_chat().getTaskConversations(group));
        QCOMPARE(ofGroup.size(), 1);
        // Lower-case "ship" finds "Ship it", so the search ignores case.
        QCOMPARE(TestAsync::run(_chat().searchTaskConversations(QStringLiteral("ship"))).size(), 1);
    }

    void notesKeepTheirTrimmedTextAndBlankDeletes()
    {
        const QString subject = _other.session.uin;
        ChatAnnouncements heard(_chat());
        TestAsync::run(_chat().setPrivateContactNote(subject, QStringLiteral("  met at the fair ")));
        // The note can be read as soon as the call completes; its announcement comes afterwards.
        QVERIFY(_chat().hasPrivateContactNoteForUin(subject));
        QCOMPARE(_chat().privateContactNoteForUin(subject)->text(), QStringLiteral("met at the fair"));
        QTRY_COMPARE(heard.notes, 1);
        // A text of nothing but spaces is empty once trimmed, which removes the note and is
        // announced as a change.
        TestAsync::run(_chat().setPrivateContactNote(subject, QStringLiteral("   ")));
        QVERIFY(!_chat().hasPrivateContactNoteForUin(subject));
        QTRY_COMPARE(heard.notes, 2);
        TestAsync::run(_chat().deletePrivateContactNote(QStringLiteral("31337"))); // never had one
        QTest::qWait(20);
        // Deleting a note that never existed changes nothing, so the count stays at two: one for
        // setting, one for blanking.
        QCOMPARE(heard.notes, 2);
    }

    void pinningAConversationAnnouncesNothing()
    {
        ChatAnnouncements heard(_chat());
        // No conversation 77 is created here; pinning goes by the id and does not need a stored
        // conversation.
        TestAsync::run(_chat().setConversationPinned(77, true));
        QVERIFY(_chat().isConversationPinned(77));
        TestAsync::run(_chat().setConversationPinned(77, false));
        QVERIFY(!_chat().isConversationPinned(77));
        QTest::qWait(20);
        QCOMPARE(heard.conversations, 0);
        QCOMPARE(heard.messages.size(), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestContactDirectory)
#include "tst_contactdirectory.moc"
