/*
 * Feeds JSON text messages to the input handler and compares the calls that reach the host, both
 * sides written as compact JSON. A test makes a host and a handler, then _play moves the fake
 * clock, publishes each message and lets pending events run before the calls are read. Clock and
 * feed belong to the test object and live on from row to row, while host and handler are new each
 * time. The later tests cover what the handler releases when it goes, and what it logs when the
 * host code fails or is missing.
 */
#include "platform/EventFeed.h"
#include "remote/HostMethodChannel.h"
#include "remote/RemoteDesktopInputHandler.h"
#include "support/FakeClock.h"
#include "support/RecordingHostChannel.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The host's input handler against a recording host channel on a fake clock: what it injects, what
// its rate limits drop, what it cannot read, and how it treats a failing or missing host code.

namespace {

// One input message, delivered after `afterMs` on the fake clock.
struct Step
{
    // Counted from the step before, not from the start: waits of 0, 10 and 10 arrive at 0, 10 and
    // 20 ms.
    int afterMs;
    QString message;
};

// An injected call as one JSON object: the method under "method", then the argument's keys.
QString inputCall(const QString &method, const QJsonObject &argument)
{
    // Expected and recorded calls both go through here, so they compare as text. QJsonObject keeps
    // its keys sorted, so the order of insertion does not matter, and a whole number is written
    // alike as int or double.
    QJsonObject object = argument;
    object.insert(QStringLiteral("method"), method);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The event type follows the message: 0 for mm, 1 for md, 2 for mu and 3 for ms. Keys that only
// some types carry, button and scrollDelta, come in through extra.
QString mouse(double x, double y, int eventType, const QJsonObject &extra = {})
{
    QJsonObject argument = extra;
    argument.insert(QStringLiteral("x"), x);
    argument.insert(QStringLiteral("y"), y);
    argument.insert(QStringLiteral("eventType"), eventType);
    return inputCall(QStringLiteral("injectMouseEvent"), argument);
}

// Event type 0 stands for a kd message and 1 for ku. The default modifiers are what a message
// without m must give.
QString key(int virtualKey, int eventType, const QJsonValue &modifiers = 0)
{
    return inputCall(QStringLiteral("injectKeyEvent"),
                {{QStringLiteral("virtualKey"), virtualKey},
                 {QStringLiteral("eventType"), eventType},
                 {QStringLiteral("modifiers"), modifiers}});
}

// Counts the warnings that contain a text while it lives.
class WarningCounter
{
public:
    // Text and count are set before the handler is installed, so nothing is counted against an
    // earlier counter's text. Both are static and shared, so only one counter may live at a time.
    explicit WarningCounter(QString text)
    {
        wanted() = std::move(text);
        count() = 0;
        // Qt takes a plain function pointer here, so the lambda cannot capture and reaches its
        // state through the static functions. While it is installed, messages do not go on to the
        // previous handler.
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtWarningMsg && message.contains(wanted())) {
                ++count();
            }
        });
    }
    // Puts the earlier handler back even when a failed check leaves the test early.
    ~WarningCounter() { qInstallMessageHandler(_previous); }
    int seen() const { return count(); }

private:
    static QString &wanted()
    {
        static QString text;
        return text;
    }
    static int &count()
    {
        static int seen = 0;
        return seen;
    }
    QtMessageHandler _previous;
};

} // namespace

// Needed to carry the steps through QVariant in addColumn and QFETCH; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(QList<Step>)

class TestInputHandler : public QObject
{
    Q_OBJECT

private:
    // Goes on from row to row and is not set back, so rows rely on time differences only.
    FakeClock _clock;
    // As a member it outlives the handlers that listen to it.
    EventFeed<QString> _feed;

    // An argument that is not a map turns into an empty one, so a wrong kind shows up as a
    // mismatch and not as a crash.
    QStringList _injected(const RecordingHostChannel &host)
    {
        QStringList calls;
        for (const auto &recorded : host.calls()) {
            calls.append(inputCall(recorded.method, QJsonObject::fromVariantMap(recorded.argument.toMap())));
        }
        return calls;
    }

    // The clock moves before the message is published, so the handler sees the time of arrival.
    // Events run once, after the last step; a test that needs them between messages has to call
    // this once per message.
    void _play(const QList<Step> &steps)
    {
        for (const Step &step : steps) {
            _clock.advance(std::chrono::milliseconds(step.afterMs));
            _feed.publish(step.message);
        }
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void injectsWhatPassesTheLimits_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("injected");

        const auto mm = [](double x, double y) {
            return QStringLiteral("{\"t\":\"mm\",\"x\":%1,\"y\":%2}").arg(x).arg(y);
        };
        // The limit counts from the last move that passed. At 20 ms the third is 20 ms after the
        // first but only 10 ms after the dropped one, so counting from the dropped one would lose
        // it too.
        QTest::newRow("moves 10 ms apart: the second dropped, a third 20 ms after the first passes")
            << QList<Step>{{0, mm(0.1, 0.2)}, {10, mm(0.3, 0.4)}, {10, mm(0.5, 0.6)}}
            << QStringList{mouse(0.1, 0.2, 0), mouse(0.5, 0.6, 0)};
        // The bad move at 0 ms takes the slot although it injects nothing, so the good one at 10
        // ms is dropped.
        QTest::newRow("an unreadable move counts for the limit")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"mm\",\"x\":\"left\",\"y\":0}")}, {10, mm(0.5, 0.5)}}
            << QStringList{};
        QTest::newRow("a press without b presses button 1")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"md\",\"x\":0.5,\"y\":0.25}")}}
            << QStringList{mouse(0.5, 0.25, 1, {{QStringLiteral("button"), 1}})};
        // The presses and the release are 1 ms apart, far closer than moves may be. The value of b
        // is handed on as it is, 0 included.
        QTest::newRow("buttons and releases are never dropped")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"md\",\"x\":0,\"y\":0,\"b\":3}")},
                           {1, QStringLiteral("{\"t\":\"mu\",\"x\":0,\"y\":0,\"b\":0}")},
                           {1, QStringLiteral("{\"t\":\"md\",\"x\":1,\"y\":1,\"b\":1}")}}
            << QStringList{mouse(0, 0, 1, {{QStringLiteral("button"), 3}}),
                           mouse(0, 0, 2, {{QStringLiteral("button"), 0}}),
                           mouse(1, 1, 1, {{QStringLiteral("button"), 1}})};
        // 2.7 gives 2. A missing or null dy still injects a call, with a delta of 0. All four
        // arrive at the same time, so the wheel has no rate limit.
        QTest::newRow("wheel steps are cut toward zero, none without dy")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"ms\",\"x\":0.5,\"y\":0.5,\"dy\":2.7}")},
                           {0, QStringLiteral("{\"t\":\"ms\",\"x\":0.5,\"y\":0.5,\"dy\":-1}")},
                           {0, QStringLiteral("{\"t\":\"ms\",\"x\":0.5,\"y\":0.5}")},
                           {0, QStringLiteral("{\"t\":\"ms\",\"x\":0.5,\"y\":0.5,\"dy\":null}")}}
            << QStringList{mouse(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), 2}}),
                           mouse(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), -1}}),
                           mouse(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), 0}}),
                           mouse(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), 0}})};
        // Taken from the handler, so the row follows a change of the limit. The value -1e300 fits
        // no int, so it has to be cut to the range before it is converted. The limit itself still
        // passes.
        const int most = RemoteDesktopInputHandler::maxWheelSteps;
        QTest::newRow("a wheel turns at most a few steps per message")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"ms\",\"x\":0.5,\"y\":0.5,\"dy\":1000000000}")},
                           {0, QStringLiteral("{\"t\":\"ms\",\"x\":0.5,\"y\":0.5,\"dy\":-1e300}")},
                           {0, QStringLiteral("{\"t\":\"ms\",\"x\":0.5,\"y\":0.5,\"dy\":%1}").arg(most)}}
            << QStringList{mouse(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), most}}),
                           mouse(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), -most}}),
                           mouse(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), most}})};
        // The 40 ms waits keep the presses clear of the 33 ms repeat limit, so that a missing call
        // can only come from the range check. A release is checked like a press.
        QTest::newRow("key codes outside the virtual-key range are ignored")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"kd\",\"k\":1000000000}")},
                           {40, QStringLiteral("{\"t\":\"kd\",\"k\":1e300}")},
                           {40, QStringLiteral("{\"t\":\"kd\",\"k\":256}")},
                           {40, QStringLiteral("{\"t\":\"kd\",\"k\":0}")},
                           {40, QStringLiteral("{\"t\":\"kd\",\"k\":-65}")},
                           {0, QStringLiteral("{\"t\":\"ku\",\"k\":-1e300}")},
                           {40, QStringLiteral("{\"t\":\"kd\",\"k\":254}")}}
            << QStringList{key(254, 0)};
        // The repeat limit is kept for each key by itself: 67 comes 5 ms after 162 and still
        // passes.
        QTest::newRow("a quick Ctrl+C keeps its C")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"kd\",\"k\":162,\"m\":1}")},
                           {5, QStringLiteral("{\"t\":\"kd\",\"k\":67,\"m\":1}")},
                           {5, QStringLiteral("{\"t\":\"ku\",\"k\":67,\"m\":1}")},
                           {5, QStringLiteral("{\"t\":\"ku\",\"k\":162,\"m\":0}")}}
            << QStringList{key(162, 0, 1), key(67, 0, 1), key(67, 1, 1), key(162, 1, 0)};
        // Presses come at 0, 20 and 40 ms. The one at 20 is dropped; the one at 40 passes, as it
        // is 40 ms after the last that passed and the dropped one does not count.
        QTest::newRow("a key's repeat within 33 ms is dropped, its release is not")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"kd\",\"k\":65}")},
                           {20, QStringLiteral("{\"t\":\"kd\",\"k\":65}")},
                           {20, QStringLiteral("{\"t\":\"kd\",\"k\":65}")},
                           {1, QStringLiteral("{\"t\":\"ku\",\"k\":65}")}}
            << QStringList{key(65, 0), key(65, 0), key(65, 1)};
        // The release ends the key's limit, so the second press passes only 2 ms after the first.
        QTest::newRow("a new press after the release passes at once")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"kd\",\"k\":65}")},
                           {1, QStringLiteral("{\"t\":\"ku\",\"k\":65}")},
                           {1, QStringLiteral("{\"t\":\"kd\",\"k\":65}")}}
            << QStringList{key(65, 0), key(65, 1), key(65, 0)};
        QTest::newRow("modifiers pass as sent, 0 when missing or null")
            << QList<Step>{{0, QStringLiteral("{\"t\":\"kd\",\"k\":16,\"m\":6}")},
                           {0, QStringLiteral("{\"t\":\"ku\",\"k\":16,\"m\":null}")}}
            << QStringList{key(16, 0, 6), key(16, 1, 0)};
        // Each message fails at another point, from a missing type to an unknown one. A dy of the
        // wrong kind drops the whole message, unlike a null dy, which counts as 0.
        QTest::newRow("unreadable messages are ignored")
            << QList<Step>{{0, QStringLiteral("{}")},
                           {0, QStringLiteral("{\"t\":5}")},
                           {0, QStringLiteral("not json")},
                           {0, QStringLiteral("[\"kd\"]")},
                           {0, QStringLiteral("{\"t\":\"kd\",\"k\":\"A\"}")},
                           {0, QStringLiteral("{\"t\":\"kd\",\"k\":65.5}")},
                           {0, QStringLiteral("{\"t\":\"md\",\"y\":0.5}")},
                           {0, QStringLiteral("{\"t\":\"ms\",\"x\":0.5,\"y\":0.5,\"dy\":\"up\"}")},
                           {0, QStringLiteral("{\"t\":\"zz\",\"x\":0.5,\"y\":0.5}")}}
            << QStringList{};
    }

    void injectsWhatPassesTheLimits()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, injected);
        RecordingHostChannel host;
        RemoteDesktopInputHandler handler(_feed.stream(), host.channel(), _clock);
        _play(steps);
        // Compared while the handler still lives. Several rows leave a key or button down, and its
        // release on destruction would otherwise appear in the list.
        QCOMPARE(_injected(host), injected);
    }

    void whatIsHeldIsReleasedWhenTheHandlerGoes_data()
    {
        QTest::addColumn<bool>("disposed");
        QTest::newRow("disposed") << true;
        QTest::newRow("destroyed") << false;
    }

    void whatIsHeldIsReleasedWhenTheHandlerGoes()
    {
        QFETCH(bool, disposed);
        RecordingHostChannel host;
        // Held by pointer so that one row can destroy it in the middle of the test.
        auto handler = std::make_unique<RemoteDesktopInputHandler>(_feed.stream(), host.channel(), _clock);
        // Leaves key 164 and the button down. Key 65 is released again, and the pointer moves on
        // from where the button was pressed, so the release has to use the last position and not
        // the first.
        _play({{0, QStringLiteral("{\"t\":\"kd\",\"k\":164,\"m\":4}")},
               {0, QStringLiteral("{\"t\":\"md\",\"x\":0.25,\"y\":0.5,\"b\":1}")},
               {40, QStringLiteral("{\"t\":\"kd\",\"k\":65,\"m\":4}")},
               {0, QStringLiteral("{\"t\":\"ku\",\"k\":65,\"m\":4}")},
               {20, QStringLiteral("{\"t\":\"mm\",\"x\":0.75,\"y\":0.125}")}});
        // Cuts off the five calls of the steps, so that only the releases are compared.
        const qsizetype before = host.calls().size();
        if (disposed) {
            handler->dispose();
        } else {
            handler.reset();
        }
        QCoreApplication::processEvents();
        // Alt goes up, and the button where the pointer is.
        QCOMPARE(_injected(host).mid(before),
                 (QStringList{key(164, 1), mouse(0.75, 0.125, 2, {{QStringLiteral("button"), 0}})}));
        // In the disposed row this destroys a handler that has already let go, which must not
        // release a second time; in the other row the pointer is already null.
        handler.reset();
        QCoreApplication::processEvents();
        QCOMPARE(host.calls().size(), before + 2);
    }

    // Each press has its release, so the end of the inner scope adds nothing to the four calls. A
    // release with b 0 also ends the hold of button 3.
    void nothingHeldIsNothingReleased()
    {
        RecordingHostChannel host;
        {
            RemoteDesktopInputHandler handler(_feed.stream(), host.channel(), _clock);
            _play({{0, QStringLiteral("{\"t\":\"kd\",\"k\":65}")},
                   {0, QStringLiteral("{\"t\":\"md\",\"x\":0,\"y\":0,\"b\":3}")},
                   {0, QStringLiteral("{\"t\":\"mu\",\"x\":0,\"y\":0,\"b\":0}")},
                   {0, QStringLiteral("{\"t\":\"ku\",\"k\":65}")}});
        }
        QCoreApplication::processEvents();
        QCOMPARE(host.calls().size(), 4);
    }

    // A failure does not stop later calls: three messages make three calls, but only the first
    // failure is logged.
    void aFailingHostIsLoggedOnceAndStillCalled()
    {
        RecordingHostChannel host;
        host.failWith(QStringLiteral("injection refused"));
        const WarningCounter warnings(QStringLiteral("rd input injection failed: injection refused"));
        RemoteDesktopInputHandler handler(_feed.stream(), host.channel(), _clock);
        _play({{0, QStringLiteral("{\"t\":\"md\",\"x\":0,\"y\":0}")},
               {0, QStringLiteral("{\"t\":\"mu\",\"x\":0,\"y\":0,\"b\":0}")},
               {0, QStringLiteral("{\"t\":\"kd\",\"k\":65}")}});
        QCOMPARE(host.calls().size(), 3);
        QCOMPARE(warnings.seen(), 1);
    }

    void aMissingChannelIsLoggedOnceAndNotCalledAgain()
    {
        int attempts = 0;
        // The handler function keeps a reference to attempts, which is declared first so that it
        // outlives the channel.
        const auto channel = std::make_shared<HostMethodChannel>(
            QStringLiteral("talvo.desktop_remote/methods"),
            [&attempts](const QString &method, const QVariant &) -> QVariant {
                ++attempts;
                HostMethodChannel::notImplemented(QStringLiteral("talvo.desktop_remote/methods"), method);
            });
        const WarningCounter warnings(QStringLiteral("rd input injection unavailable"));
        RemoteDesktopInputHandler handler(_feed.stream(), channel, _clock);
        // Moves 20 ms apart all pass the rate limit, so a handler that went on calling would make
        // 60 attempts. Each _play runs the events, so the outcome of the first call is known
        // before the next move.
        for (int i = 0; i < 60; ++i) {
            _play({{20, QStringLiteral("{\"t\":\"mm\",\"x\":0.5,\"y\":0.5}")}});
        }
        QCOMPARE(attempts, 1);
        QCOMPARE(warnings.seen(), 1);
    }

    void disposedHandlerReadsNothing()
    {
        RecordingHostChannel host;
        RemoteDesktopInputHandler handler(_feed.stream(), host.channel(), _clock);
        handler.dispose();
        _play({{0, QStringLiteral("{\"t\":\"md\",\"x\":0,\"y\":0}")}});
        QVERIFY(host.calls().isEmpty());
        // Disposing has to end the subscription itself, as the handler object is still alive here.
        QCOMPARE(_feed.listenerCount(), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestInputHandler)
#include "tst_inputhandler.moc"
