/*
 * Plays short scripts of chat steps between two devices, A and B, and checks that neither logs a
 * failed decryption and that both end with the same messages. Each data row is a list of sentences
 * which _step() splits into device, verb and arguments, carries out on one device and, where
 * something is sent, waits for at the other. That waiting matters, since later steps look up
 * messages by their text. The final comparison goes through described(), one line per message.
 */
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/LogCapture.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int patience = 30'000; // ms, for a loaded machine

// What both sides must agree on about one message.
QString described(const LocalMessage &message)
{
    // Each arg() fills the lowest marker still open, so the calls must keep the order of the
    // numbers. An absent value becomes "-". Reactions are not in the line; _step() checks for
    // their arrival itself.
    return QStringLiteral("%1 seq=%2 from=%3 type=%4 text=%5 media=%6 reply=%7")
        .arg(message.messageId())
        .arg(message.seq())
        .arg(message.senderUin())
        .arg(message.contentType())
        .arg(message.textContent().value_or(QStringLiteral("-")))
        .arg(message.mediaRef().value_or(QStringLiteral("-")))
        .arg(message.replyTo() ? QString::number(*message.replyTo()) : QStringLiteral("-"));
}

} // namespace

// Two people in an end-to-end encrypted conversation: every copy is read once, however often it
// comes back afterwards (the user's own message in a history page, a history page opened again, a
// conversation summary each time the window becomes active), and both keep the same messages.
class TestEncryptedCopies : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _a;
    std::unique_ptr<ChatTestDevice> _b;
    // Unlike the world and the devices, this directory is not renewed by init(). Each
    // "sends-image" step writes the same photo.png in it again.
    QTemporaryDir _files;
    qint64 _pm = 0;

    // Any name other than "A" means B, so a misspelt device in a step is not reported.
    ChatTestDevice &_device(const QString &name) { return name == QLatin1String("A") ? *_a : *_b; }
    ChatTestDevice &_peerOf(const QString &name) { return name == QLatin1String("A") ? *_b : *_a; }

    QList<LocalMessage> _messages(ChatTestDevice &device)
    {
        return TestAsync::run(device.chat().getMessages(_pm, 100));
    }

    // Returns the first match, so a script has to give each of its messages a different text.
    std::optional<LocalMessage> _withText(ChatTestDevice &device, const QString &text)
    {
        for (const LocalMessage &message : _messages(device)) {
            if (message.textContent() == text) {
                return message;
            }
        }
        return std::nullopt;
    }

    bool _hasMedia(ChatTestDevice &device, const QString &mediaRef)
    {
        for (const LocalMessage &message : _messages(device)) {
            if (message.mediaRef() == mediaRef) {
                return true;
            }
        }
        return false;
    }

    QStringList _described(ChatTestDevice &device)
    {
        QStringList lines;
        for (const LocalMessage &message : _messages(device)) {
            lines.append(described(message));
        }
        return lines;
    }

    // "A sends a1", "B replies b2 a1", "A reacts b1", "A sends-image", "A opens-history",
    // "B becomes-active". Each message and reaction has reached the other side when it returns.
    void _step(const QString &step)
    {
        // For "B replies b2 a1" the words are the device B, the verb, the new text b2 and the text
        // a1 of the message answered. "sends" and "reacts" use three words, the remaining verbs
        // two.
        const QStringList words = step.split(QLatin1Char(' '));
        ChatTestDevice &device = _device(words.at(0));
        ChatTestDevice &peer = _peerOf(words.at(0));
        const QString &verb = words.at(1);
        if (verb == QLatin1String("sends") || verb == QLatin1String("replies")) {
            std::optional<qint64> replyTo;
            if (verb == QLatin1String("replies")) {
                // Looked up among the replying device's own messages. It is there because the step
                // that sent it did not return before it had arrived.
                const std::optional<LocalMessage> original = _withText(device, words.at(3));
                QVERIFY(original);
                replyTo = original->messageId();
            }
            TestAsync::run(device.chat().sendMessage(_pm, words.at(2), replyTo));
            // The send finishing says nothing about the other side, so the peer is polled. On a
            // timeout the macro leaves _step(), so the next line finds a message to dereference.
            QTRY_VERIFY_WITH_TIMEOUT(_withText(peer, words.at(2)), patience);
            QCOMPARE(_withText(peer, words.at(2))->replyTo(), replyTo);
        } else if (verb == QLatin1String("reacts")) {
            const std::optional<LocalMessage> target = _withText(device, words.at(2));
            QVERIFY(target);
            TestAsync::run(device.chat().toggleReaction(_pm, QStringLiteral("👍"), target->messageId()));
            // Waits for any reaction on the peer's copy. A second reaction to the same message
            // would pass at once, without having arrived.
            QTRY_VERIFY_WITH_TIMEOUT(!_withText(peer, words.at(2))->reactions().isEmpty(), patience);
        } else if (verb == QLatin1String("sends-image")) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            const QString file = _files.filePath(QStringLiteral("photo.png"));
            QVERIFY(image.save(file, "PNG"));
            TestAsync::run(device.chat().sendImage(std::nullopt, _pm, file));
            const QList<LocalMessage> sent = _messages(device);
            QVERIFY(!sent.isEmpty() && sent.last().mediaRef());
            // The newest message is the picture just sent, as earlier steps have already settled.
            // Both sides know it by the same media reference, which serves here as the text does
            // for other messages.
            const QString mediaRef = *sent.last().mediaRef();
            QTRY_VERIFY_WITH_TIMEOUT(_hasMedia(peer, mediaRef), patience);
        } else if (verb == QLatin1String("opens-history")) {
            TestAsync::run(device.chat().fetchHistory(_pm));
        } else if (verb == QLatin1String("becomes-active")) {
            TestAsync::run(device.chat().refreshOnForeground());
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_files.isValid());
        _world = std::make_unique<ChatTestWorld>();
        // A opens the conversation and B answers in it, which is what "opener" and "answerer" mean
        // in the row names. Both devices use the one conversation id stored in _pm.
        _a = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("A")));
        _b = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("B")));
        QVERIFY(TestAsync::run(_a->chat().addContact(_b->uin().toLongLong())));
        _pm = TestAsync::run(_a->chat().startPm(_b->uin().toLongLong())).conversationId;
    }

    void cleanup()
    {
        _a.reset();
        _b.reset();
        _world.reset();
    }

    void everyCopyIsReadOnce_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("own message back in the sender's history") << QStringList{"A sends a1", "A opens-history"};
        QTest::newRow("the answer again at the opener when the window becomes active")
            << QStringList{"A sends a1", "B sends b1", "A becomes-active"};
        QTest::newRow("the opener's later message again at the answerer when the window becomes active")
            << QStringList{"A sends a1", "B sends b1", "A sends a2", "B becomes-active"};
        QTest::newRow("a whole exchange, read again everywhere")
            << QStringList{"A sends a1",        "B sends b1",       "B replies b2 a1",  "A reacts b1",
                           "A sends a2",        "A sends-image",    "B sends b3",       "A opens-history",
                           "B opens-history",   "A becomes-active", "B becomes-active", "B sends-image",
                           "A sends a3",        "A opens-history",  "B opens-history",  "A becomes-active",
                           "B becomes-active"};
    }

    void everyCopyIsReadOnce()
    {
        QFETCH(QStringList, steps);
        LogCapture log;
        for (const QString &step : std::as_const(steps)) {
            _step(step);
            // A failed check inside _step() returns from that method alone, so the loop has to ask
            // for itself and stop, or later steps would run on a broken state.
            if (QTest::currentTestFailed()) {
                qWarning("failed at step: %s", qPrintable(step));
                return;
            }
        }
        // The message lists could agree even if a repeated copy had failed to decrypt, so the log
        // is examined as well.
        const QStringList failures =
            log.linesStartingWith(QStringLiteral("talvo.e2e"), QStringLiteral("E2E decrypt failed"));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        const QStringList atA = _described(*_a);
        // The pattern has no end anchor, so "sends-image" counts too, while reactions, history and
        // activation do not. The longest row gives 8: a1, b1, b2, a2, b3, a3 and two pictures. A
        // copy stored twice or lost would change the size.
        QCOMPARE(atA.size(), steps.filter(QRegularExpression(QStringLiteral("^. (sends|replies)"))).size());
        QCOMPARE(_described(*_b), atA);
        // Each side knows the pictures' type from what it sent or decrypted.
        for (ChatTestDevice *device : {_a.get(), _b.get()}) {
            for (const LocalMessage &message : _messages(*device)) {
                if (message.mediaRef()) {
                    const std::optional<LocalMediaEntry> entry =
                        TestAsync::run(device->chat().getMediaEntry(*message.mediaRef()));
                    QVERIFY(entry);
                    QCOMPARE(entry->mimeType(), std::optional<QString>(QStringLiteral("image/png")));
                }
            }
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestEncryptedCopies)
#include "tst_encryptedcopies.moc"
