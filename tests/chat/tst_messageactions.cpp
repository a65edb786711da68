/*
 * Drives message actions through the chat service and compares three views of the result: the
 * device's local store, the development server's store and the frames the server counted. Setup
 * creates the group directly on the server, syncs the roster so that the device knows it, and
 * waits for the member's two messages, so a test starts from "first" and "second". Actions
 * expected to fail are held as pending tasks, whose error can be read, while the others are simply
 * run to their end. Listeners for announcements are made after a test's own preparation, just
 * before the action they observe.
 */
#include "chat/ChatCore.h"
#include "db/LocalConversation.h"
#include "media/MediaCache.h"
#include "platform/StateError.h"
#include "protocol/RequestType.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTest>

using devserver::ServerConversation;

// Edits, deletions, reactions, pins and typing against the development server: the device owns a
// group with one other member, who has written two messages there.
class TestMessageActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    std::unique_ptr<ChatTestPeer> _member;
    qint64 _group = 0;

    devserver::DevServer &_server() { return _world->network.server(); }
    ChatService &_chat() { return _device->chat(); }
    MessageStore &_store() { return _device->store(); }
    QList<LocalMessage> _messages(qint64 conversationId)
    {
        return TestAsync::run(_chat().getMessages(conversationId, 100));
    }
    std::optional<LocalMessage> _message(qint64 messageId) { return TestAsync::run(_chat().getMessageById(messageId)); }

    // The user's own message in the group, as delivered.
    qint64 _sendOwn(const QString &text)
    {
        // The wait compares the text of the last stored message, so the text must differ from the
        // one already last, or the older message's id would be returned. On a timeout the result
        // is 0, which the caller has to check.
        TestAsync::run(_chat().sendMessage(_group, text));
        QList<LocalMessage> messages;
        const bool delivered = QTest::qWaitFor([&] {
            messages = _messages(_group);
            return !messages.isEmpty() && messages.last().textContent() == text;
        });
        return delivered ? messages.last().messageId() : 0;
    }

    bool _hasOwnReaction(qint64 messageId, const QString &emoji)
    {
        return TestAsync::run(_store().hasReaction(messageId, _device->uin(), emoji));
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _member = _world->network.peer(_world->network.createAccount(QStringLiteral("Member")));
        _device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        // This writes to the server's store without going through the device; the roster sync
        // below is what makes the group known there before messages arrive in it.
        _group = _server()
                     .store()
                     .conversations()
                     .createGroup(ServerConversation::group, QStringLiteral("Team"), _device->uin().toLongLong(),
                                  {_member->uin().toLongLong()})
                     .id;
        TestAsync::run(_chat().syncConversationRoster());
        _member->sendPlainText(_group, QStringLiteral("first"));
        _member->sendPlainText(_group, QStringLiteral("second"));
        // Waiting here fixes the order and the number of messages for the tests that take the
        // first or last one by position. If it fails, Qt Test does not run the test function.
        QTRY_COMPARE(texts(_messages(_group)), (QStringList{"first", "second"}));
    }

    void cleanup()
    {
        // The device and the peer were made from the world's network, so they are destroyed before
        // it.
        _device.reset();
        _member.reset();
        _world.reset();
    }

    void anEditIsTrimmedAndClearsAPreviewTheServerDidNotFind()
    {
        const qint64 id = _sendOwn(QStringLiteral("see https://example.org"));
        QVERIFY(id);
        // The preview is written straight into the local row, at edit version 0, so that the edit
        // has something to clear.
        TestAsync::run(_store().updateMessageContent(_group, id, QStringLiteral("see https://example.org"), 0,
                                                     QDateTime(), QStringLiteral("https://example.org"),
                                                     QStringLiteral("Example"), std::nullopt, std::nullopt, std::nullopt));
        ChatAnnouncements heard(_chat());
        // The outer spaces and the line break are dropped: "  plain now \n" is stored as "plain
        // now" both here and on the server, and the version goes from 0 to 1.
        TestAsync::run(_chat().editMessage(_group, id, QStringLiteral("  plain now \n")));
        const std::optional<LocalMessage> edited = _message(id);
        QVERIFY(edited);
        QCOMPARE(edited->textContent(), std::optional<QString>(QStringLiteral("plain now")));
        QCOMPARE(edited->editVersion(), 1);
        QVERIFY(!edited->linkPreviewUrl());
        QVERIFY(!edited->linkPreviewTitle());
        QCOMPARE(_server().store().messages().find(_group, id)->message.text, std::optional<QString>("plain now"));
        // The edited message is the newest in the group, so the conversation's summary has to
        // follow the new text.
        QCOMPARE(TestAsync::run(_chat().getConversation(_group))->lastMessageText(),
                 std::optional<QString>(QStringLiteral("plain now")));
        QTRY_VERIFY(heard.messages.contains(_group));
        QVERIFY(heard.conversations >= 1);
    }

    // The wire has no encrypted form of an edit: where text is encrypted, nothing is sent.
    void editingIsRefusedWhereTextIsEncrypted_data()
    {
        QTest::addColumn<bool>("savedMessages");
        QTest::newRow("private with a person") << false;
        QTest::newRow("saved messages") << true;
    }

    void editingIsRefusedWhereTextIsEncrypted()
    {
        QFETCH(bool, savedMessages);
        const qint64 conversation = savedMessages
            ? TestAsync::run(_chat().startSavedMessages()).conversationId
            : TestAsync::run(_chat().startPm(_member->uin().toLongLong())).conversationId;
        const std::optional<LocalConversation> stored = TestAsync::run(_chat().getConversation(conversation));
        QVERIFY(!ChatService::isMessageEditingAvailable(*stored));
        // The group is the counterpart: its text is plain, so the same check must allow editing
        // there.
        QVERIFY(ChatService::isMessageEditingAvailable(*TestAsync::run(_chat().getConversation(_group))));
        // Message 1 need not exist in this conversation, since the refusal depends on the
        // conversation alone. The frame count of 0 below shows that it came before anything was
        // sent.
        auto edit = PendingTask<>(_chat().editMessage(conversation, 1, QStringLiteral("changed")));
        QTRY_VERIFY(edit.isDone());
        QVERIFY(!edit.succeeded());
        QCOMPARE(edit.errorText(), QStringLiteral("Bad state: Editing is not available in end-to-end encrypted conversations."));
        QCOMPARE(_server().frameCount(RequestType::editMessage), 0);
    }

    void deletionLeavesTheSameResultWhateverTheScope_data()
    {
        QTest::addColumn<int>("scope");
        QTest::newRow("for me") << MessageActions::deleteForMe;
        QTest::newRow("for everyone") << MessageActions::deleteForEveryone;
    }

    // Both scopes run through the same checks: the message, its reaction, its media entry and its
    // cache folder are gone locally, and the summary steps back.
    void deletionLeavesTheSameResultWhateverTheScope()
    {
        QFETCH(int, scope);
        const LocalMessage second = _messages(_group).last();
        // The second message is written again under its own id with a media reference, which ties
        // it to the media entry and the cache folder made below.
        LocalMessage::Fields withMedia = second.fields();
        withMedia.mediaRef = QStringLiteral("media-9");
        TestAsync::run(_store().insertMessage(LocalMessage(withMedia)));
        LocalMediaEntry::Fields entry;
        entry.mediaRef = QStringLiteral("media-9");
        TestAsync::run(_store().upsertMediaEntry(LocalMediaEntry(entry)));
        TestAsync::run(_store().setMessageReaction(_group, second.messageId(), _member->uin(), QStringLiteral("👍"), true));
        const MediaCache cache(ProfileRoots(_device->dataRoot(), _device->tempRoot()));
        const QString folder = TestAsync::run(cache.cacheEntryDir(QStringLiteral("media-9")));
        // Checked before the deletion, because a folder that had never existed would make the
        // later check pass for nothing.
        QVERIFY(QDir(folder).exists());

        ChatAnnouncements heard(_chat());
        TestAsync::run(_chat().deleteMessages(_group, {second.messageId()}, scope));
        QCOMPARE(texts(_messages(_group)), QStringList{"first"});
        QVERIFY(!TestAsync::run(_store().hasReaction(second.messageId(), _member->uin(), QStringLiteral("👍"))));
        QVERIFY(!TestAsync::run(_store().getMediaEntry(QStringLiteral("media-9"))));
        QVERIFY(!QDir(folder).exists());
        // With "second" gone, the newest remaining message is "first", so the summary must show
        // that instead of the deleted text.
        QCOMPARE(TestAsync::run(_chat().getConversation(_group))->lastMessageText(),
                 std::optional<QString>(QStringLiteral("first")));
        QTRY_VERIFY(heard.messages.contains(_group));
    }

    // Each toggle reads the state when its turn comes, so two quick ones add and then remove.
    void twoQuickTogglesAddThenRemove()
    {
        const qint64 id = _messages(_group).first().messageId();
        const QString emoji = QStringLiteral("🎉");
        // Both tasks are started before either is waited for. If the second had read the state at
        // the time of the call, it would also have found no reaction and added one; instead two
        // frames go out and the reaction is gone at the end.
        auto add = PendingTask<>(_chat().toggleReaction(_group, emoji, id));
        auto remove = PendingTask<>(_chat().toggleReaction(_group, emoji, id));
        QTRY_VERIFY(add.isDone() && remove.isDone());
        QVERIFY2(add.succeeded() && remove.succeeded(), qPrintable(add.errorText() + remove.errorText()));
        QCOMPARE(_server().frameCount(RequestType::updateReaction), 2);
        QVERIFY(!_hasOwnReaction(id, emoji));
        QVERIFY(_server().store().messages().find(_group, id)->message.reactions.isEmpty());

        // A third toggle adds again, which shows that the pair before it really ended in the
        // removed state on both sides.
        TestAsync::run(_chat().toggleReaction(_group, emoji, id));
        QVERIFY(_hasOwnReaction(id, emoji));
        QCOMPARE(_server().store().messages().find(_group, id)->message.reactions.size(), 1);
    }

    void aRefusedActionChangesNothingLocally()
    {
        const qint64 id = _messages(_group).first().messageId(); // the member's: not the user's to edit
        // The local text must stay "first" after the server's error 12, so the edit may not be
        // written ahead of the server's answer and left there.
        auto edit = PendingTask<>(_chat().editMessage(_group, id, QStringLiteral("mine now")));
        QTRY_VERIFY(edit.isDone());
        QCOMPARE(edit.errorCode(), std::optional<int>(12));
        QCOMPARE(_message(id)->textContent(), std::optional<QString>(QStringLiteral("first")));
    }

    void pinsKeepTheNewestFirst()
    {
        const QList<LocalMessage> messages = _messages(_group);
        const qint64 first = messages.at(0).messageId();
        const qint64 second = messages.at(1).messageId();
        TestAsync::run(_chat().pinMessage(_group, first));
        TestAsync::run(_chat().pinMessage(_group, second));
        QCOMPARE(_chat().pinnedMessageIdsForConversation(_group), (QList<qint64>{second, first}));
        // Pinning a pinned message again moves it to the front without a second entry: {second,
        // first} becomes {first, second}.
        TestAsync::run(_chat().pinMessage(_group, first));
        QCOMPARE(_chat().pinnedMessageIdsForConversation(_group), (QList<qint64>{first, second}));
        QVERIFY(_chat().isMessagePinned(_group, second));
        TestAsync::run(_chat().unpinMessage(_group, first));
        TestAsync::run(_chat().unpinMessage(_group, second));
        QVERIFY(_chat().pinnedMessageIdsForConversation(_group).isEmpty());
        QVERIFY(!_chat().isMessagePinned(_group, second));
    }

    void typingGoesOutWithoutWaiting()
    {
        _chat().sendTypingStart(_group);
        _chat().sendTypingStop(_group);
        // The stop was sent last, so once it has arrived the start can be compared without another
        // wait.
        QTRY_COMPARE(_server().frameCount(RequestType::typingStop), 1);
        QCOMPARE(_server().frameCount(RequestType::typingStart), 1);
    }

    void typingWithoutAConnectionReturnsAtOnce()
    {
        // This device is created but not started, and the network refuses connections, so the two
        // calls have nothing to send on and must still return.
        auto unattached = _world->newChatDevice(QStringLiteral("Laptop"));
        _world->network.refuseConnections(true);
        unattached->chat().sendTypingStart(_group);
        unattached->chat().sendTypingStop(_group);
        QCOMPARE(_server().frameCount(RequestType::typingStart), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestMessageActions)
#include "tst_messageactions.moc"
