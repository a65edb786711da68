#include "platform/AsyncTask.h"
#include "platform/CryptoAuthenticationException.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "protocol/PrekeyRequests.h"
#include "server/DevServer.h"
#include "services/AuthService.h"
#include "services/E2eSafetyNumber.h"
#include "services/TalvoE2eServerPort.h"
#include "support/E2eServiceDevice.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestTls.h"

#include <QTest>
#include <QtEndian>

#include <map>
#include <memory>

namespace {

constexpr qint64 conversation = 501;

QStringList targetIds(const QList<EncryptedPmTarget> &targets)
{
    QStringList ids;
    for (const EncryptedPmTarget &target : targets) {
        ids.append(target.targetDeviceId);
    }
    return ids;
}

const EncryptedPmTarget &copyFor(const QList<EncryptedPmTarget> &targets, const QString &deviceId)
{
    for (const EncryptedPmTarget &target : targets) {
        if (target.targetDeviceId == deviceId) {
            return target;
        }
    }
    throw std::runtime_error("no copy for the device");
}

// One signed-in device on the development server: its connection, its end-to-end service over
// its own database, and the prekey-low pushes of its connection handled as the chat service does.
struct OnlineDevice
{
    std::shared_ptr<TalvoProtocolClient> client;
    std::unique_ptr<E2eServiceDevice> e2e;
    Subscription prekeyLow;
    int prekeyLowHandled = 0;

    explicit OnlineDevice(AuthenticatedClientSession signedIn)
        : client(signedIn.initialClient),
          e2e(std::make_unique<E2eServiceDevice>(signedIn.session, std::make_unique<TalvoE2eServerPort>(client)))
    {
        prekeyLow = client->onPrekeyLow().subscribe([this](const PrekeyLowEvent &event) {
            startDetached(_handle(event), QStringLiteral("prekeyLow"));
        });
    }

    ~OnlineDevice()
    {
        prekeyLow.cancel();
        TestAsync::run(client->close());
    }

    const QString &id() const { return e2e->deviceId(); }
    const QString &uin() const { return e2e->uin(); }

private:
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
    std::map<QString, std::unique_ptr<OnlineDevice>> _devices;
    QString _accountA;
    QString _accountB;

    OnlineDevice &_online(AuthenticatedClientSession signedIn)
    {
        auto device = std::make_unique<OnlineDevice>(std::move(signedIn));
        OnlineDevice &ref = *device;
        _devices[ref.id()] = std::move(device);
        return ref;
    }

    OnlineDevice &_createAccount(const QString &label)
    {
        return _online(TestAsync::run(_auth->createAccountAuthenticated(label, std::nullopt, _server->endpoint())));
    }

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
        for (OnlineDevice *device : {&a1, &a2, &b1, &b2}) {
            device->e2e->bootstrap();
        }
        return {&a1, &a2, &b1, &b2};
    }

    // Every target device reads the text.
    void _deliver(OnlineDevice &sender, const QList<EncryptedPmTarget> &copies, const QString &text)
    {
        for (const EncryptedPmTarget &copy : copies) {
            QCOMPARE(_device(copy.targetDeviceId).e2e->receiveText(*sender.e2e, conversation, copy), text);
        }
    }

    QList<EncryptedPmTarget> _send(OnlineDevice &sender, const QString &peerUin, const QString &text)
    {
        const QList<EncryptedPmTarget> copies = sender.e2e->sendText(conversation, peerUin, text);
        _deliver(sender, copies, text);
        return copies;
    }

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
        _fake = std::make_unique<ScopedFakeClock>();
        _server = std::make_unique<DevServer>();
        QVERIFY(_server->listen());
        _auth.emplace(TestTls::clientConfiguration());
    }

    void cleanup()
    {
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
        while (_server->store().prekeys().stock(a1.id()) >= 20) {
            lastHandedOut = TestAsync::run(fetches.fetchPrekeys(a1.id())).oneTimePrekeyId;
        }
        QCOMPARE(lastHandedOut, std::optional<quint32>(81));
        QTRY_COMPARE(a1.prekeyLowHandled, 1);
        QCOMPARE(_server->store().prekeys().stock(a1.id()), 119);
        QCOMPARE(a1.e2e->identity().nextOneTimePrekeyId, 201u);
        QCOMPARE(TestAsync::run(fetches.fetchPrekeys(a1.id())).oneTimePrekeyId, std::optional<quint32>(82));
    }

    void everyDeviceReadsEveryMessageInBothDirections()
    {
        auto [a1, a2, b1, b2] = _twoAccounts();
        for (int round = 0; round < 2; ++round) {
            for (OnlineDevice *sender : {a1, b2, a2, b1}) {
                const QString peer = sender->uin() == _accountA ? _accountB : _accountA;
                const QList<EncryptedPmTarget> copies =
                    _send(*sender, peer, QStringLiteral("round %1 from %2").arg(round).arg(sender->id()));
                QCOMPARE(targetIds(copies), _otherDevices(*sender, peer));
            }
        }

        // Saved messages reach the user's other device only.
        const QList<EncryptedPmTarget> note = _send(*a2, _accountA, "note to self");
        QCOMPARE(targetIds(note), QStringList{a1->id()});
        _send(*a1, _accountA, "noted");
    }

    void reFetchedAndRepeatedMessagesLeaveSessionsWorking()
    {
        auto [a1, a2, b1, b2] = _twoAccounts();
        Q_UNUSED(a2);
        Q_UNUSED(b2);
        QList<std::pair<QString, EncryptedPmTarget>> toB1, toA1;
        for (int i = 0; i < 3; ++i) {
            toB1.append({QStringLiteral("a%1").arg(i), copyFor(_send(*a1, _accountB, QStringLiteral("a%1").arg(i)), b1->id())});
            toA1.append({QStringLiteral("b%1").arg(i), copyFor(_send(*b1, _accountA, QStringLiteral("b%1").arg(i)), a1->id())});
        }
        const auto atB1 = b1->e2e->storedSession(a1->id());
        const auto atA1 = a1->e2e->storedSession(b1->id());
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto &[text, copy] : toB1) {
                try {
                    QCOMPARE(b1->e2e->receiveText(*a1->e2e, conversation, copy), text);
                } catch (const TalvoError &) {
                }
            }
            for (const auto &[text, copy] : toA1) {
                try {
                    QCOMPARE(a1->e2e->receiveText(*b1->e2e, conversation, copy), text);
                } catch (const TalvoError &) {
                }
            }
        }
        QCOMPARE(b1->e2e->storedSession(a1->id()), atB1);
        QCOMPARE(a1->e2e->storedSession(b1->id()), atA1);
        _send(*a1, _accountB, "after the re-fetch");
        _send(*b1, _accountA, "still talking");
    }

    void simultaneousFirstMessagesLeaveSessionsWorking()
    {
        auto [a1, a2, b1, b2] = _twoAccounts();
        const QList<EncryptedPmTarget> fromA = a1->e2e->sendText(conversation, _accountB, "from a");
        const QList<EncryptedPmTarget> fromB = b1->e2e->sendText(conversation, _accountA, "from b");
        _deliver(*b1, fromB, "from b");
        _deliver(*a1, fromA, "from a");
        for (int round = 0; round < 2; ++round) {
            for (OnlineDevice *sender : {a1, b1, a2, b2}) {
                _send(*sender, sender->uin() == _accountA ? _accountB : _accountA, QStringLiteral("round %1").arg(round));
            }
        }
    }

    void skippedMessagesWithinTheWindow_data()
    {
        QTest::addColumn<int>("gap");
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
        _send(c1, d1.uin(), "first");
        QList<EncryptedPmTarget> held;
        for (int i = 1; i <= gap; ++i) {
            held.append(copyFor(c1.e2e->sendText(conversation, d1.uin(), QStringLiteral("m%1").arg(i)), d1.id()));
        }
        const EncryptedPmTarget late = copyFor(c1.e2e->sendText(conversation, d1.uin(), "late"), d1.id());
        if (gap > 200) {
            try {
                d1.e2e->receiveText(*c1.e2e, conversation, late);
                QFAIL("a gap past the window was accepted");
            } catch (const StateError &error) {
                QVERIFY2(error.message().startsWith("Skipped-message window exceeded"), qPrintable(error.message()));
            }
            return;
        }
        QCOMPARE(d1.e2e->receiveText(*c1.e2e, conversation, late), QStringLiteral("late"));
        QCOMPARE(d1.e2e->receiveText(*c1.e2e, conversation, held.first()), QStringLiteral("m1"));
        QCOMPARE(d1.e2e->receiveText(*c1.e2e, conversation, held.last()), QStringLiteral("m%1").arg(gap));
        _send(d1, c1.uin(), "caught up");
    }

    void safetyNumberChangesWhenThePeerAddsADevice()
    {
        auto [a1, a2, b1, b2] = _twoAccounts();
        Q_UNUSED(a2);
        const auto security = [&](std::optional<QString> stored) {
            return TestAsync::run(a1->e2e->service().buildConversationSecurity(_accountB, stored, a1->e2e->session()));
        };
        _send(*a1, _accountB, "hello");
        const ConversationSecuritySnapshot first = security(std::nullopt);
        QVERIFY(first.available);
        QCOMPARE(first.safetyNumber,
                 std::optional<QString>(E2eSafetyNumber::compute(
                     {a1->e2e->identity().identityPublicKey},
                     E2eSafetyNumber::dedupeAndSortKeys(
                         {b1->e2e->identity().identityPublicKey, b2->e2e->identity().identityPublicKey}))));
        QVERIFY(!security(first.safetyNumber).keyChanged);

        OnlineDevice &b3 = _linkDevice(*b1, "B3");
        b3.e2e->bootstrap();
        const QList<EncryptedPmTarget> copies = _send(*a1, _accountB, "who is new");
        QVERIFY(targetIds(copies).contains(b3.id()));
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
        const EncryptedMediaBlob blob = a1->e2e->service().encryptMediaBlob(voice);
        const QList<EncryptedPmTarget> copies = TestAsync::run(a1->e2e->service().encryptPmMedia(
            a1->e2e->port(), 4, conversation, _accountB, "listen", "voice-1",
            blob.key, "audio/wav", voice.size(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            a1->e2e->session()));
        for (const EncryptedPmTarget &copy : copies) {
            OnlineDevice &receiver = _device(copy.targetDeviceId);
            const DecryptedPmPayload payload = TestAsync::run(receiver.e2e->receive(*a1->e2e, conversation, copy));
            QCOMPARE(payload.contentType, 4);
            QCOMPARE(payload.text, std::optional<QString>("listen"));
            QCOMPARE(receiver.e2e->service().decryptMediaBlob(blob.blob, *payload.mediaKey), voice);
        }
        QByteArray alteredBlob = blob.blob;
        alteredBlob[alteredBlob.size() - 1] = char(alteredBlob[alteredBlob.size() - 1] ^ 0x01);
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, b1->e2e->service().decryptMediaBlob(alteredBlob, blob.key));
        QVERIFY_THROWS_EXCEPTION(FormatException, b1->e2e->service().decryptMediaBlob(blob.blob.left(28), blob.key));

        EncryptedPmTarget altered = copyFor(a1->e2e->sendText(conversation, _accountB, "intact"), b1->id());
        const EncryptedPmTarget intact = altered;
        altered.ciphertext[25] = char(altered.ciphertext[25] ^ 0x10);
        const auto before = b1->e2e->storedSession(a1->id());
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, b1->e2e->receiveText(*a1->e2e, conversation, altered));
        QCOMPARE(b1->e2e->storedSession(a1->id()), before);
        QCOMPARE(b1->e2e->receiveText(*a1->e2e, conversation, intact), QStringLiteral("intact"));
    }
};

QTEST_GUILESS_MAIN(TestE2eDevServer)
#include "tst_e2edevserver.moc"
