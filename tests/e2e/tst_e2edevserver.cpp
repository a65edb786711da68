/*
 * Runs real client services against a development server in the same process and checks that
 * encrypted messages arrive, decrypt and leave the stored sessions intact. A test signs devices in
 * through _createAccount() and _linkDevice(), publishes their keys with bootstrap(), and then
 * sends. One send goes from sendText(), which makes a copy for each target device, through _post()
 * to the server, whose pushes fill the inbox of each OnlineDevice, from where _arrival() takes
 * them for decrypting. The slots share one test object, so init() and cleanup() rebuild the
 * server, the devices and the clock around each of them.
 */
#include "account/AuthService.h"
#include "crypto/CryptoAuthenticationException.h"
#include "e2e/E2eSafetyNumber.h"
#include "e2e/TalvoE2eServerPort.h"
#include "platform/AsyncTask.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "protocol/ContactRequests.h"
#include "protocol/MessagingRequests.h"
#include "protocol/PrekeyRequests.h"
#include "server/DevServer.h"
#include "support/E2eServiceDevice.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>
#include <QtEndian>

#include <map>
#include <memory>

using devserver::DevServer;
using devserver::ServerConnection;

namespace {

// Keeps the order of the copies. Comparing the result with the sorted list from _otherDevices()
// therefore also checks that the copies are made in device id order.
QStringList deviceTargetIds(const QList<EncryptedPmTarget> &targets)
{
    QStringList ids;
    for (const EncryptedPmTarget &target : targets) {
        ids.append(target.targetDeviceId);
    }
    return ids;
}

// One signed-in device on the development server: its connection, its end-to-end service over
// its own database, the messages the server pushed to it, and the prekey-low pushes of its
// connection handled as the chat service does.
struct OnlineDevice
{
    // Declared before e2e because the constructor hands this client to the server port while it
    // initialises e2e, and members are initialised in the order of declaration.
    std::shared_ptr<TalvoProtocolClient> client;
    std::unique_ptr<E2eServiceDevice> e2e;
    // Holds pushed messages until _arrival() takes them out, so whatever is left at the end of a
    // test was pushed but never expected.
    std::map<qint64, IncomingMessage> inbox;
    Subscription newMessages;
    Subscription prekeyLow;
    // Rises only after a top-up has finished, not when the push comes in, so a test can wait on it
    // before looking at the server's stock.
    int prekeyLowHandled = 0;

    explicit OnlineDevice(AuthenticatedClientSession signedIn)
        : client(signedIn.initialClient),
          e2e(std::make_unique<E2eServiceDevice>(signedIn.session, std::make_unique<TalvoE2eServerPort>(client)))
    {
        // Both callbacks capture this, so the object must stay at one address. That is why devices
        // are made on the heap and kept by pointer. A second push with the same message id
        // replaces the first.
        newMessages = client->onNewMessage().subscribe(
            [this](const IncomingMessage &message) { inbox.insert_or_assign(message.messageId, message); });
        prekeyLow = client->onPrekeyLow().subscribe(
            [this](const PrekeyLowEvent &event) { startDetached(_handle(event), QStringLiteral("prekeyLow")); });
    }

    ~OnlineDevice()
    {
        // The subscriptions end before the connection is closed, so that no callback reaches a
        // device that is being destroyed.
        prekeyLow.cancel();
        newMessages.cancel();
        TestAsync::run(client->close());
    }

    const QString &id() const { return e2e->deviceId(); }
    const QString &uin() const { return e2e->uin(); }

    // Decrypts a message as it came from the server (pushed or from history).
    template<typename Message>
    DecryptedPmPayload decrypt(const Message &message)
    {
        // Works for pushed and for fetched messages alike. A message without a copy for this
        // device ends in std::runtime_error, which a handler for TalvoError does not catch, so a
        // test cannot mistake it for a failed decryption.
        if (!message.ciphertext || !message.senderDeviceId) {
            throw std::runtime_error("the message carries no copy for this device");
        }
        return TestAsync::run(e2e->service().decryptPmMessage(
            *message.ciphertext, e2e->port(), message.conversationId, message.replyTo, *message.senderDeviceId,
            QString::number(message.senderUin), e2e->session(), message.x3dhHeader));
    }

private:
    // The event is taken by value because the coroutine may be suspended after the callback has
    // returned, when a reference to the event could be dangling.
    QCoro::Task<> _handle(PrekeyLowEvent event)
    {
        co_await e2e->service().handlePrekeyLow(e2e->port(), event, e2e->session());
        ++prekeyLowHandled;
    }
};

} // namespace

// Two accounts with two devices each against the development server over TLS: the server keeps
// the published prekeys, lists the devices and hands out bundles.
class TestE2eDevServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScopedFakeClock> _fake;
    std::unique_ptr<DevServer> _server;
    std::optional<AuthService> _auth;
    // Keyed by device id, which is how the target named in a copy leads back to the receiving
    // device.
    std::map<QString, std::unique_ptr<OnlineDevice>> _devices;
    QString _accountA;
    QString _accountB;
    qint64 _pm = 0;
    // Not reset between tests. It only has to differ from one post to the next, as it becomes part
    // of the client message id.
    int _sent = 0;
    // The plain text of what _send() sent, by message id. Tests that read a message later than it
    // was sent compare with this.
    std::map<qint64, QString> _texts;

    OnlineDevice &_online(AuthenticatedClientSession signedIn)
    {
        auto device = std::make_unique<OnlineDevice>(std::move(signedIn));
        OnlineDevice &ref = *device;
        // The reference is taken before the pointer moves into the map. It stays valid when more
        // devices are added, because the map owns pointers and the devices themselves never move.
        _devices[ref.id()] = std::move(device);
        return ref;
    }

    OnlineDevice &_createAccount(const QString &label)
    {
        return _online(TestAsync::run(_auth->createAccountAuthenticated(label, std::nullopt, _server->endpoint())));
    }

    // Linking takes three steps in a fixed order: the new device asks for a code, the signed-in
    // device approves it, and only then can the new device complete the link and get its own
    // session.
    OnlineDevice &_linkDevice(const OnlineDevice &first, const QString &label)
    {
        const PendingDeviceLink link = TestAsync::run(_auth->requestDeviceLink(label, _server->endpoint()));
        TestAsync::run(_auth->approveLinkCode(first.e2e->session(), link.linkCode));
        return _online(TestAsync::run(_auth->completeDeviceLinkAuthenticated(link)));
    }

    OnlineDevice &_device(const QString &id) { return *_devices.at(id); }

    // A1 and A2, B1 and B2, each with its keys published.
    std::array<OnlineDevice *, 4> _twoAccounts()
    {
        OnlineDevice &a1 = _createAccount("A1");
        OnlineDevice &a2 = _linkDevice(a1, "A2");
        OnlineDevice &b1 = _createAccount("B1");
        OnlineDevice &b2 = _linkDevice(b1, "B2");
        _accountA = a1.uin();
        _accountB = b1.uin();
        // All four publish their keys before the conversation is used, since a sender makes copies
        // for the other devices of both accounts.
        for (OnlineDevice *device : {&a1, &a2, &b1, &b2}) {
            device->e2e->bootstrap();
        }
        _pm = _conversation(a1, _accountB);
        return {&a1, &a2, &b1, &b2};
    }

    qint64 _conversation(OnlineDevice &from, const QString &peerUin)
    {
        return TestAsync::run(ContactRequests::startPm(*from.client, peerUin.toLongLong())).conversationId;
    }

    // Sends every copy with one send request each, all under one client message id, as the chat
    // service does; the server keeps them as one message and pushes each copy to its device only.
    qint64 _post(OnlineDevice &sender, qint64 conversationId, const QList<EncryptedPmTarget> &copies)
    {
        // Made once for all copies. A new id for each copy would make the server see several
        // messages instead of one.
        const QString clientMessageId = QStringLiteral("%1-%2").arg(sender.id()).arg(++_sent);
        qint64 messageId = 0;
        for (const EncryptedPmTarget &copy : copies) {
            SendMessageOptions options;
            options.clientMessageId = clientMessageId;
            options.ciphertext = copy.ciphertext;
            options.targetDeviceId = copy.targetDeviceId;
            options.x3dhHeader = copy.sessionHeader;
            // Each request answers with the id of the same message, so keeping the last answer is
            // enough. An empty list of copies gives 0.
            messageId =
                TestAsync::run(MessagingRequests::sendMessage(*sender.client, conversationId, options)).messageId;
        }
        return messageId;
    }

    // Waits for the device's copy of the message and takes it from the inbox.
    std::optional<IncomingMessage> _arrival(OnlineDevice &device, qint64 messageId)
    {
        // Waiting runs the event loop, which lets the push come in. If it does not come before the
        // default timeout, the caller gets nullopt and decides what that means.
        if (!QTest::qWaitFor([&] { return device.inbox.count(messageId) > 0; })) {
            return std::nullopt;
        }
        IncomingMessage message = device.inbox.at(messageId);
        // Taken out so that a later wait for the same id cannot succeed on the old copy, and so
        // that an empty inbox means everything was accounted for.
        device.inbox.erase(messageId);
        return message;
    }

    // Every device the copies name gets its copy from the server and reads the text.
    void _expectRead(qint64 messageId, const QList<EncryptedPmTarget> &copies, const QString &text)
    {
        for (const EncryptedPmTarget &copy : copies) {
            const std::optional<IncomingMessage> arrived = _arrival(_device(copy.targetDeviceId), messageId);
            QVERIFY2(arrived, qPrintable(QStringLiteral("no copy reached %1").arg(copy.targetDeviceId)));
            // The bytes must be those made for this very device. Decrypting alone would not show
            // which copy the server had pushed.
            QCOMPARE(arrived->ciphertext, std::optional<QByteArray>(copy.ciphertext));
            QCOMPARE(_device(copy.targetDeviceId).decrypt(*arrived).text, std::optional<QString>(text));
        }
    }

    QList<EncryptedPmTarget> _send(OnlineDevice &sender, qint64 conversationId, const QString &peerUin,
                                   const QString &text)
    {
        const QList<EncryptedPmTarget> copies = sender.e2e->sendText(conversationId, peerUin, text);
        const qint64 messageId = _post(sender, conversationId, copies);
        // Recorded before the reading is checked, so the text is there for later passes over the
        // history.
        _texts[messageId] = text;
        _expectRead(messageId, copies, text);
        return copies;
    }

    // Waits until every connection has handled all that the server sent it so far.
    void _settle()
    {
        // A pong shows that the device has got as far as the ping, and so past everything sent on
        // that connection before it. Without this, a check for an empty inbox could pass simply
        // because a stray push was still on its way.
        for (ServerConnection *connection : _server->connections()) {
            const QByteArray marker = connection->sendMarkerPing();
            QTRY_VERIFY(connection->hasPong(marker));
        }
    }

    // The sender is left out but its account's other devices are in. When the peer is the sender's
    // own account, as with saved messages, only those other devices remain.
    QStringList _otherDevices(const OnlineDevice &sender, const QString &peerUin) const
    {
        QStringList ids;
        for (const auto &[id, device] : _devices) {
            if (id != sender.id() && (device->uin() == sender.uin() || device->uin() == peerUin)) {
                ids.append(id);
            }
        }
        ids.sort();
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        // The fake clock is set before the server and the clients exist and is the last thing
        // cleanup() removes, so they live wholly under it.
        _fake = std::make_unique<ScopedFakeClock>();
        _server = std::make_unique<DevServer>();
        QVERIFY(_server->listen());
        _auth.emplace(TestTls::clientConfiguration());
    }

    void cleanup()
    {
        _texts.clear();
        // Devices go first because closing a client still needs the server at the other end.
        _devices.clear();
        _auth.reset();
        _server.reset();
        _fake.reset();
    }

    void prekeysArePublishedAndToppedUpWhenTheServerRunsLow()
    {
        OnlineDevice &a1 = _createAccount("A1");
        OnlineDevice &b1 = _createAccount("B1");
        a1.e2e->bootstrap();
        QCOMPARE(_server->store().prekeys().stock(a1.id()), 100);
        QCOMPARE(a1.e2e->identity().nextOneTimePrekeyId, 101u);

        // Others open sessions with A1 until its stock runs low; the server tells A1, which
        // publishes its next batch.
        PrekeyRequests fetches(*b1.client);
        std::optional<quint32> lastHandedOut;
        // Each fetch uses up one prekey. Starting from 100, the loop stops when the stock is 19,
        // after 81 fetches, so the last id handed out is 81.
        while (_server->store().prekeys().stock(a1.id()) >= 20) {
            lastHandedOut = TestAsync::run(fetches.fetchPrekeys(a1.id())).oneTimePrekeyId;
        }
        QCOMPARE(lastHandedOut, std::optional<quint32>(81));
        // The push and the upload run beside the test, so the count is waited for. A batch of 100
        // on top of the remaining 19 gives 119, and the next unused id moves from 101 to 201.
        QTRY_COMPARE(a1.prekeyLowHandled, 1);
        QCOMPARE(_server->store().prekeys().stock(a1.id()), 119);
        QCOMPARE(a1.e2e->identity().nextOneTimePrekeyId, 201u);
        // Prekeys go out oldest first: the rest of the first batch, from 82 on, is used before the
        // new one.
        QCOMPARE(TestAsync::run(fetches.fetchPrekeys(a1.id())).oneTimePrekeyId, std::optional<quint32>(82));
    }

    void everyDeviceReadsEveryMessageInBothDirections()
    {
        auto [a1, a2, b1, b2] = _twoAccounts();
        for (int round = 0; round < 2; ++round) {
            // The senders alternate between the accounts, and the second round sends over sessions
            // that by then have been used in both directions.
            for (OnlineDevice *sender : {a1, b2, a2, b1}) {
                const QString peer = sender->uin() == _accountA ? _accountB : _accountA;
                const QList<EncryptedPmTarget> copies =
                    _send(*sender, _pm, peer, QStringLiteral("round %1 from %2").arg(round).arg(sender->id()));
                QCOMPARE(deviceTargetIds(copies), _otherDevices(*sender, peer));
            }
        }

        // Saved messages reach the user's other device only.
        const qint64 notes = _conversation(*a2, _accountA);
        const QList<EncryptedPmTarget> note = _send(*a2, notes, _accountA, "note to self");
        QCOMPARE(deviceTargetIds(note), QStringList{a1->id()});
        _send(*a1, notes, _accountA, "noted");

        // No device was pushed a copy that was not meant for it.
        _settle();
        for (OnlineDevice *device : {a1, a2, b1, b2}) {
            QVERIFY(device->inbox.empty());
        }
    }

    void reFetchedAndRepeatedMessagesLeaveSessionsWorking()
    {
        auto [a1, a2, b1, b2] = _twoAccounts();
        for (int i = 0; i < 3; ++i) {
            _send(*a1, _pm, _accountB, QStringLiteral("a%1").arg(i));
            _send(*b1, _pm, _accountA, QStringLiteral("b%1").arg(i));
            _send(*b2, _pm, _accountA, QStringLiteral("b2-%1").arg(i));
        }
        std::map<std::pair<QString, QString>, std::optional<StoredRatchetSession>> sessions;
        for (OnlineDevice *device : {a1, a2, b1, b2}) {
            for (OnlineDevice *peer : {a1, a2, b1, b2}) {
                // Taken for every ordered pair of devices, sixteen in all, so a change in any
                // session shows, not only in those that carried a message.
                sessions[{device->id(), peer->id()}] = device->e2e->storedSession(peer->id());
            }
        }

        // Every device reads the whole history again, twice: what still reads, reads right, and
        // no session moves.
        for (int pass = 0; pass < 2; ++pass) {
            for (OnlineDevice *device : {a1, a2, b1, b2}) {
                const HistoryResult page = TestAsync::run(MessagingRequests::fetchHistory(*device->client, _pm));
                // Three rounds of three messages each. A2 has sent nothing so far.
                QCOMPARE(page.messages.size(), 9);
                for (const HistoryMessage &message : page.messages) {
                    if (!message.ciphertext) {
                        continue;
                    }
                    // A message that was read once may be refused the second time, and that is
                    // accepted. What is not accepted is a wrong text or a changed session, which
                    // is compared after both passes.
                    try {
                        QCOMPARE(device->decrypt(message).text, std::optional<QString>(_texts.at(message.messageId)));
                    } catch (const TalvoError &) {}
                }
            }
        }
        for (const auto &[pair, session] : sessions) {
            QCOMPARE(_device(pair.first).e2e->storedSession(pair.second), session);
        }
        // Equal stored sessions are not taken as proof enough: every device sends once more, A2
        // for the first time, and every copy must be read.
        for (OnlineDevice *sender : {a1, b1, a2, b2}) {
            _send(*sender, _pm, sender->uin() == _accountA ? _accountB : _accountA, "after the re-fetch");
        }
    }

    void simultaneousFirstMessagesLeaveSessionsWorking()
    {
        auto [a1, a2, b1, b2] = _twoAccounts();
        // Both open their sessions and send before either has read anything.
        const QList<EncryptedPmTarget> fromA = a1->e2e->sendText(_pm, _accountB, "from a");
        const QList<EncryptedPmTarget> fromB = b1->e2e->sendText(_pm, _accountA, "from b");
        const qint64 idA = _post(*a1, _pm, fromA);
        const qint64 idB = _post(*b1, _pm, fromB);
        _expectRead(idB, fromB, "from b");
        _expectRead(idA, fromA, "from a");
        // Both directions are used twice afterwards, so the two sides must have settled on
        // sessions that each can read.
        for (int round = 0; round < 2; ++round) {
            for (OnlineDevice *sender : {a1, b1, a2, b2}) {
                _send(*sender, _pm, sender->uin() == _accountA ? _accountB : _accountA,
                      QStringLiteral("round %1").arg(round));
            }
        }
    }

    void skippedMessagesWithinTheWindow_data()
    {
        QTest::addColumn<int>("gap");
        // The gap is the number of messages passed over when the newest one is read first. With
        // 200, m201 is read before m1 to m200; with 201, m202 is read before m1 to m201.
        QTest::newRow("exactly the window") << 200;
        QTest::newRow("one past it") << 201;
    }

    void skippedMessagesWithinTheWindow()
    {
        QFETCH(int, gap);
        OnlineDevice &c1 = _createAccount("C1");
        OnlineDevice &d1 = _createAccount("D1");
        c1.e2e->bootstrap();
        d1.e2e->bootstrap();
        const qint64 pm = _conversation(c1, d1.uin());
        // This one is read at once, so the session exists on both sides and the gap is counted
        // from a known place.
        _send(c1, pm, d1.uin(), "first");

        // Delivered by the server but not read yet.
        QList<qint64> held;
        for (int i = 1; i <= gap + 1; ++i) {
            const QString text = QStringLiteral("m%1").arg(i);
            held.append(_post(c1, pm, c1.e2e->sendText(pm, d1.uin(), text)));
            _texts[held.last()] = text;
        }
        // takeLast() also removes the newest id from the list, so the first and last ids left are
        // the two ends of the gap.
        const std::optional<IncomingMessage> late = _arrival(d1, held.takeLast());
        QVERIFY(late);
        if (gap > 200) {
            const auto before = d1.e2e->storedSession(c1.id());
            try {
                d1.decrypt(*late);
                QFAIL("a gap past the window was accepted");
            } catch (const StateError &error) {
                QVERIFY2(error.message().startsWith("Skipped-message window exceeded"), qPrintable(error.message()));
            }
            // The refusal must come before anything is stored: a session already moved ahead would
            // make the held messages unreadable.
            QCOMPARE(d1.e2e->storedSession(c1.id()), before);
            return;
        }
        QCOMPARE(d1.decrypt(*late).text, std::optional<QString>(QStringLiteral("m%1").arg(gap + 1)));
        // Checks the oldest and the newest skipped message, here m1 and m200, whose keys must have
        // been kept when the later one was read.
        for (qint64 id : {held.first(), held.last()}) {
            const std::optional<IncomingMessage> skipped = _arrival(d1, id);
            QVERIFY(skipped);
            QCOMPARE(d1.decrypt(*skipped).text, std::optional<QString>(_texts.at(id)));
        }
        _send(d1, pm, c1.uin(), "caught up");
    }

    void safetyNumberChangesWhenThePeerAddsADevice()
    {
        auto [a1, a2, b1, b2] = _twoAccounts();
        Q_UNUSED(a2);
        const auto security = [&](std::optional<QString> stored) {
            return TestAsync::run(a1->e2e->service().buildConversationSecurity(_accountB, stored, a1->e2e->session()));
        };
        // A1 has no session with any device of the other account yet, so there are no peer keys to
        // compute a number from.
        QCOMPARE(security(std::nullopt), ConversationSecuritySnapshot::notAvailable());
        _send(*a1, _pm, _accountB, "hello");
        const ConversationSecuritySnapshot first = security(std::nullopt);
        QVERIFY(first.available);
        // The expected number is built from the identity key of A1 alone on one side and the
        // sorted keys of both B devices on the other. The key of A2 is not part of it.
        QCOMPARE(first.safetyNumber,
                 std::optional<QString>(E2eSafetyNumber::compute(
                     {a1->e2e->identity().identityPublicKey},
                     E2eSafetyNumber::dedupeAndSortKeys(
                         {b1->e2e->identity().identityPublicKey, b2->e2e->identity().identityPublicKey}))));
        QVERIFY(!security(first.safetyNumber).keyChanged);

        OnlineDevice &b3 = _linkDevice(*b1, "B3");
        b3.e2e->bootstrap();
        // Sending gives A1 its session with the new device, and with it the third peer key, before
        // the number is asked for again.
        const QList<EncryptedPmTarget> copies = _send(*a1, _pm, _accountB, "who is new");
        QVERIFY(deviceTargetIds(copies).contains(b3.id()));
        const ConversationSecuritySnapshot second = security(first.safetyNumber);
        QVERIFY(second.available);
        QVERIFY(second.keyChanged);
        QVERIFY(second.safetyNumber != first.safetyNumber);
    }

    void mediaBlobsAndAlteredCopies()
    {
        auto [a1, a2, b1, b2] = _twoAccounts();
        Q_UNUSED(a2);
        Q_UNUSED(b2);
        const QByteArray voice(40'000, '\x17');
        // The blob is encrypted once for everyone. Its key travels inside each device's own
        // encrypted copy, and the receivers below open the same blob with the key they got that
        // way.
        const EncryptedMediaBlob blob = a1->e2e->service().encryptMediaBlob(voice);
        const QList<EncryptedPmTarget> copies = TestAsync::run(
            a1->e2e->service().encryptPmMedia(a1->e2e->port(), 4, _pm, _accountB, "listen", "voice-1", blob.key,
                                              "audio/wav", voice.size(), std::nullopt, a1->e2e->session()));
        const qint64 voiceNote = _post(*a1, _pm, copies);
        for (const EncryptedPmTarget &copy : copies) {
            OnlineDevice &receiver = _device(copy.targetDeviceId);
            const std::optional<IncomingMessage> arrived = _arrival(receiver, voiceNote);
            QVERIFY(arrived);
            const DecryptedPmPayload payload = receiver.decrypt(*arrived);
            QCOMPARE(payload.contentType, 4);
            QCOMPARE(payload.text, std::optional<QString>("listen"));
            QCOMPARE(payload.mediaRef, std::optional<QString>("voice-1"));
            QCOMPARE(receiver.e2e->service().decryptMediaBlob(blob.blob, *payload.mediaKey), voice);
        }
        QByteArray alteredBlob = blob.blob;
        // Changing one bit in the last byte must be enough for the whole blob to be refused.
        alteredBlob[alteredBlob.size() - 1] = char(alteredBlob[alteredBlob.size() - 1] ^ 0x01);
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException,
                                 b1->e2e->service().decryptMediaBlob(alteredBlob, blob.key));
        // A blob cut to 28 bytes is refused for its form, with a different exception from the one
        // for altered content.
        QVERIFY_THROWS_EXCEPTION(FormatException, b1->e2e->service().decryptMediaBlob(blob.blob.left(28), blob.key));

        // A copy altered on its way fails and changes nothing; the intact one still reads.
        const QList<EncryptedPmTarget> intact = a1->e2e->sendText(_pm, _accountB, "intact");
        // Only the copy for B1 is posted, so the other devices have nothing to wait for.
        QList<EncryptedPmTarget> altered{copyFor(intact, b1->id())};
        altered.front().ciphertext[25] = char(altered.front().ciphertext[25] ^ 0x10);
        const std::optional<IncomingMessage> arrived = _arrival(*b1, _post(*a1, _pm, altered));
        QVERIFY(arrived);
        const auto before = b1->e2e->storedSession(a1->id());
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, b1->decrypt(*arrived));
        QCOMPARE(b1->e2e->storedSession(a1->id()), before);
        // The server was given just the altered copy, so the intact one is handed over directly.
        // It has the same place in the session, which shows that the failed attempt did not use up
        // its key.
        QCOMPARE(b1->e2e->receiveText(*a1->e2e, _pm, copyFor(intact, b1->id())), QStringLiteral("intact"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestE2eDevServer)
#include "tst_e2edevserver.moc"
