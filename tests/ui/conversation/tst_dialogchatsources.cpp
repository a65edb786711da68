/*
 * Runs the conversation page against a chat service on a test network, with a second account
 * acting as the other side. Before each test or data row a new world is built: the member creates
 * a group with the device under test, and the device syncs its roster so the group is known
 * locally. A test then opens the page, acts through it or through the other account, and waits for
 * the effect to reach the page's rows, its signals or the service's state. Signal spies on notices
 * tell a refusal the user is told about from an action that went through quietly.
 */
#include "chat/ChatService.h"
#include "db/LocalStoredMessageInsert.h"
#include "protocol/CallRequests.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The page over a real chat service with nothing handed in: its media, rooms and members come
// from that service.
class TestDialogChatSources : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    // The other side of the group. It creates the group, so the device under test is a plain
    // member there.
    std::unique_ptr<ChatTestPeer> _member;
    std::unique_ptr<ChatTestDevice> _device;
    // Holds the service without owning it, so it must be gone before the device is.
    std::unique_ptr<ChatSessionHandle> _handle;
    std::unique_ptr<DialogScreenViewModel> _page;
    // Lives as long as the test object, not per test, so files written here need names that don't
    // clash between tests.
    QTemporaryDir _files;
    qint64 _group = 0;

    // Opens a page on the given conversation, or on the group when none is given. The service,
    // conversation and own UIN are set before start(), as the page loads from them. An earlier
    // page is destroyed, so a reference returned before is dead after the next call and after
    // cleanup().
    DialogScreenViewModel &_open(std::optional<qint64> conversation = std::nullopt)
    {
        _page = std::make_unique<DialogScreenViewModel>();
        _page->setProperty("chat", QVariant::fromValue(_handle.get()));
        _page->setProperty("conversationId", conversation.value_or(_group));
        _page->setProperty("selfUin", _device->uin());
        _page->start();
        return *_page;
    }

    // Looks only at messages in the page's loaded window and returns the first match as a copy. An
    // empty result may just mean the message hasn't arrived yet, so callers poll before they
    // dereference it.
    std::optional<LocalMessage> _shownOfType(int contentType) const
    {
        for (const auto &message : _page->window().messages()) {
            if (message.contentType() == contentType) {
                return message;
            }
        }
        return std::nullopt;
    }

    // Row keys carry their kind as a prefix, "room-" for a voice room card and "msg-" for a
    // message, so a card can be found without knowing its id.
    bool _hasRowStartingWith(const QString &prefix) const
    {
        for (const auto &row : _page->history()->rows()) {
            if (row.key.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    }

private Q_SLOTS:
    // Order matters: the group can only name the device's UIN once its account exists, and the
    // roster sync must follow the group's creation for the page to find it. A failed check here
    // makes Qt Test skip the test body.
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _member = _world->network.peer(_world->network.createAccount(QStringLiteral("Member")));
        _device = _world->newChatDevice();
        _device->initialize();
        QVERIFY(_device->waitForSync());
        _group = _member->createGroup(QStringLiteral("Choir"), {_device->uin().toLongLong()});
        TestAsync::run(_device->chat().syncConversationRoster());
        // An aliasing shared_ptr with an empty owner: it points at the device's service but never
        // deletes it. The device stays the sole owner, and this pointer doesn't keep the service
        // alive.
        std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &_device->chat());
        _handle = std::make_unique<ChatSessionHandle>(chat, _device->chat().session());
    }

    // Tears down from user to used: the page reads through the handle, the handle points into the
    // device, and both accounts live on the world's network. Another order would leave a dangling
    // pointer during destruction.
    void cleanup()
    {
        _page.reset();
        _handle.reset();
        _device.reset();
        _member.reset();
        _world.reset();
    }

    void anImageOpensFromTheChatServicesCache()
    {
        const QString file = _files.filePath(QStringLiteral("sea.png"));
        QImage picture(QSize(40, 30), QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(file));
        // Sent before the page opens, so the image must come from what the service already holds
        // for the conversation.
        TestAsync::run(_device->chat().sendImage(std::nullopt, _group, file));

        DialogScreenViewModel &page = _open();
        QVERIFY(page.mediaSource());
        QTRY_VERIFY(_shownOfType(1));
        // The spy is attached before the action, so a signal emitted at once isn't missed.
        QSignalSpy viewer(&page, &DialogScreenViewModel::imageViewerRequested);
        page.openImage(_shownOfType(1)->messageId());
        QTRY_COMPARE(viewer.size(), 1);
        // The viewer must get the very path the service returns for this media reference, which
        // shows that the page made no copy of its own.
        QCOMPARE(viewer.first().first().toString(),
                 TestAsync::run(_device->chat().loadImageFile(*_shownOfType(1)->mediaRef())));
    }

    // The stored name decides, and a launcher file is offered for saving, never started.
    void aLauncherFileIsOfferedForSaving()
    {
        const QString file = _files.filePath(QStringLiteral("run.desktop"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[Desktop Entry]\nExec=true\n");
        // Closing flushes the buffered text, so the send below reads the whole file.
        out.close();
        TestAsync::run(_device->chat().sendFile(_group, file));

        DialogScreenViewModel &page = _open();
        QTRY_VERIFY(_shownOfType(3));
        QSignalSpy save(&page, &DialogScreenViewModel::saveInsteadRequested);
        QSignalSpy notices(&page, &DialogScreenViewModel::notice);
        page.openAttachment(_shownOfType(3)->messageId());
        QTRY_COMPARE(save.size(), 1);
        // The second argument is the name suggested for saving. It must be the name the file was
        // sent under, whatever the local copy is called.
        QCOMPARE(save.first().at(1).toString(), QStringLiteral("run.desktop"));
        // Offering to save is an ordinary outcome, so no notice goes with it.
        QCOMPARE(notices.size(), 0);
    }

    // The expected name is read from the service's own member list, so the test doesn't depend on
    // how the network spells it. UINs are numbers there and text in the page's map, hence the
    // conversion. The page loads members in the background, so the last check polls.
    void membersNameTheSenders()
    {
        QString name;
        for (const auto &member : TestAsync::run(_device->chat().listGroupMembers(_group))) {
            if (QString::number(member.uin) == _member->uin()) {
                name = member.displayName;
            }
        }
        QVERIFY(!name.isEmpty());
        DialogScreenViewModel &page = _open();
        QTRY_COMPARE(page.names().participantNames.value(_member->uin()), name);
    }

    void aLiveRoomIsJoinedFromItsCard()
    {
        DialogScreenViewModel &page = _open();
        // The room is opened through the other account's client. The device learns of it only from
        // the network, which is why the card is awaited before joining.
        const GroupCallRoomResult live = TestAsync::run(CallRequests::createGroupCallRoom(_member->client(), _group));
        QTRY_VERIFY(_hasRowStartingWith(QStringLiteral("room-")));
        QSignalSpy notices(&page, &DialogScreenViewModel::notice);
        page.joinVoiceRoom(live.roomId);
        // The service must know a room for the group before that room can be dereferenced; the &&
        // keeps this order on each poll.
        QTRY_VERIFY(_device->chat().groupVoiceRoomForConversation(_group) &&
                    _device->chat().isJoinedToGroupVoiceRoom(*_device->chat().groupVoiceRoomForConversation(_group)));
        QCOMPARE(notices.size(), 0);
    }

    void theStartersRoomEndsFromItsCard()
    {
        DialogScreenViewModel &page = _open();
        // Created by the device's own service, so the user is the starter and may end the room.
        const GroupCallRoomResult created = TestAsync::run(_device->chat().createGroupVoiceRoom(_group));
        QTRY_VERIFY(_hasRowStartingWith(QStringLiteral("room-")));
        QSignalSpy notices(&page, &DialogScreenViewModel::notice);
        page.endVoiceRoom(created.roomId);
        // The card leaves once the end has gone through, so its absence is polled for rather than
        // checked once.
        QTRY_VERIFY(!_hasRowStartingWith(QStringLiteral("room-")));
        QCOMPARE(notices.size(), 0);
    }

    // A plain member may not end another's room: the server says no and the card stays.
    void aRefusedEndIsANotice()
    {
        DialogScreenViewModel &page = _open();
        const GroupCallRoomResult live = TestAsync::run(CallRequests::createGroupCallRoom(_member->client(), _group));
        QTRY_VERIFY(_hasRowStartingWith(QStringLiteral("room-")));
        QSignalSpy notices(&page, &DialogScreenViewModel::notice);
        page.endVoiceRoom(live.roomId);
        QTRY_COMPARE(notices.size(), 1);
        QVERIFY(!notices.first().first().toString().isEmpty());
        // Checked after the notice has arrived, so the card is seen as it stands once the refusal
        // is known.
        QVERIFY(_hasRowStartingWith(QStringLiteral("room-")));
    }

    // The stored transcript of a voice note shows under it, whatever state it is in.
    void voiceNotesCarryTheirStoredTranscript_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("shown");
        // An empty status means no transcript is stored at all, which differs from one stored
        // without text.
        QTest::newRow("none") << QString() << QString() << QString() << QString() << QString();
        QTest::newRow("ready") << "ready" << "  see you at five \n" << QString() << "ready" << "see you at five";
        QTest::newRow("running") << "running" << QString() << QString() << "running" << "Transcribing locally...";
        // The stored error is a code, and the page turns it into a sentence for the user.
        QTest::newRow("missing tool") << "error" << QString() << "transcription_ffmpeg_missing" << "error"
                                      << "Install ffmpeg or place it in the app transcription-tools folder to transcribe this media on desktop.";
        // The state shown isn't simply the stored status: "ready" with only blanks in its text is
        // shown as a failure.
        QTest::newRow("ready but blank") << "ready" << "  " << QString() << "error" << "Local transcription failed.";
    }

    void voiceNotesCarryTheirStoredTranscript()
    {
        QFETCH(QString, status);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, state);
        QFETCH(QString, shown);
        const qint64 id = 70'001;
        const LocalMessage voice({.messageId = id, .conversationId = _group, .seq = 1, .senderUin = _member->uin(),
                                  .contentType = 4, .mediaRef = QStringLiteral("voice-1"),
                                  .createdAtMs = _world->fake.clock.nowMs()});
        // The message goes straight into the local store with a chosen id, so its row key is known
        // in advance: 70001 gives "msg-70001". It has to be there before the page opens.
        TestAsync::run(_device->store().storeHistoryPage(
            TestStore::historyPage({LocalStoredMessageInsert({.message = voice})}), _device->uin()));
        if (!status.isEmpty()) {
            // Tests for null, not for empty: QString() becomes an absent value, while the two
            // blanks of the last row are stored as text. With isEmpty() in its place, a genuinely
            // empty string would be lost as well.
            const auto optional = [](const QString &value) { return value.isNull() ? std::nullopt : std::optional(value); };
            TestAsync::run(_device->store().upsertMessageTranscript(_group, id, QStringLiteral("local"), status, optional(text),
                                                                    std::nullopt, optional(error)));
        }
        DialogScreenViewModel &page = _open();
        const QString key = QStringLiteral("msg-%1").arg(id);
        QTRY_VERIFY(page.history()->indexOfKey(key) >= 0);
        // Without a stored transcript the row carries an empty map, so there is no state or text
        // to compare.
        if (state.isEmpty()) {
            QVERIFY(page.history()->rows().at(page.history()->indexOfKey(key)).transcript.isEmpty());
            return;
        }
        // The row can appear before its transcript does, so the state is polled; the text belongs
        // to the same map and is compared directly.
        QTRY_COMPARE(page.history()->rows().at(page.history()->indexOfKey(key)).transcript.value("state").toString(), state);
        QCOMPARE(page.history()->rows().at(page.history()->indexOfKey(key)).transcript.value("text").toString(), shown);
    }

    // The strip acts on the chat service's one call, whichever conversation it belongs to.
    void theCallStripAnswersAndEndsTheCall_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("decline") << false;
        QTest::newRow("accept, then hang up") << true;
    }

    void theCallStripAnswersAndEndsTheCall()
    {
        QFETCH(bool, accept);
        const auto caller = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Caller")));
        const qint64 pm = TestAsync::run(caller->chat().startPm(_device->uin().toLongLong())).conversationId;
        // The page shows the group although the call belongs to the private chat, so the strip
        // can't be relying on the open conversation.
        DialogScreenViewModel &page = _open();
        QSignalSpy notices(&page, &DialogScreenViewModel::notice);
        TestAsync::run(caller->chat().startCall(pm, CallMediaType::voice));
        QTRY_VERIFY(page.callShown());
        // With no call, this yields the state of a default session, so it can be polled before the
        // call has arrived.
        const auto state = [&] { return _device->chat().activeCall().value_or(ActiveCallSession{}).state; };
        QTRY_COMPARE(state(), ActiveCallState::incoming);
        if (accept) {
            page.acceptCall();
            // Hanging up waits for the call to be active, so this row tests ending a running call
            // and not refusing a ringing one.
            QTRY_COMPARE(state(), ActiveCallState::active);
            page.hangupCall();
            QTRY_COMPARE(state(), ActiveCallState::ended);
        } else {
            page.rejectCall();
            QTRY_COMPARE(state(), ActiveCallState::rejected);
        }
        QCOMPARE(notices.size(), 0);
    }

    // The header's remote desktop control starts a session only when no call is under way, and
    // never from a group.
    void theHeaderStartsRemoteDesktopOnlyWithoutAnotherCall_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("private, no call") << "private";
        QTest::newRow("private, during a voice call") << "voice call";
        QTest::newRow("group") << "group";
    }

    void theHeaderStartsRemoteDesktopOnlyWithoutAnotherCall()
    {
        QFETCH(QString, where);
        const auto peer = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Host")));
        const qint64 pm = TestAsync::run(_device->chat().startPm(peer->uin().toLongLong())).conversationId;
        const auto call = [&] { return _device->chat().activeCall(); };
        if (where == QLatin1String("voice call")) {
            TestAsync::run(_device->chat().startCall(pm, CallMediaType::voice));
            // The voice call must be under way before the page is asked for remote desktop, or
            // there would be nothing to hold it back.
            QTRY_VERIFY(call());
        }
        DialogScreenViewModel &page = _open(where == QLatin1String("group") ? _group : pm);
        // A title shows that the page has loaded its conversation, which it needs to tell a
        // private chat from a group.
        QTRY_VERIFY(page.headerTitle() != QString());
        QSignalSpy notices(&page, &DialogScreenViewModel::notice);
        page.startRemoteDesktop();
        if (where == QLatin1String("private")) {
            QTRY_VERIFY(call() && call()->mediaType == CallMediaType::remoteDesktop);
            QVERIFY(call()->isOutgoing);
            QCOMPARE(call()->conversationId, pm);
        } else {
            // Nothing happening can't be polled for, so the test gives an unwanted session 200 ms
            // to show up.
            QTest::qWait(200);
            // No call counts as voice here, so one comparison serves both rows: the group must
            // have no remote desktop session, and the running voice call must not have been
            // replaced.
            QCOMPARE(call() ? call()->mediaType : CallMediaType::voice, CallMediaType::voice);
        }
        // Holding back is silent: the user gets no notice in the group or during the call either.
        QCOMPARE(notices.size(), 0);
    }

    // The room id is made up, so the join has to fail. The failure must reach the user as exactly
    // one notice with some text; its wording is left open.
    void aRefusedJoinIsANotice()
    {
        DialogScreenViewModel &page = _open();
        QSignalSpy notices(&page, &DialogScreenViewModel::notice);
        page.joinVoiceRoom(QStringLiteral("no-such-room"));
        QTRY_COMPARE(notices.size(), 1);
        QVERIFY(!notices.first().first().toString().isEmpty());
    }
};

TALVO_TEST_MAIN(TestDialogChatSources)
#include "tst_dialogchatsources.moc"
