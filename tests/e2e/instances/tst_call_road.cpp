#include "InstanceHost.h"
#include "RoadSteps.h"

#include "server/DevServer.h"
#include "support/TestCoturn.h"
#include "support/TestRegistry.h"
#include "support/TestXvfb.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using devserver::DevServer;

namespace {

// Every wait is generous: two programs under the sanitizers on a loaded machine.
constexpr int callRoadStepTimeoutMs = 120000;
// Frames a view must have got before its picture counts as flowing.
constexpr int flowingFrames = 5;

// The call as the calls screen numbers it.
constexpr int videoCall = 2;
constexpr int activeState = 3;
// Rows of the calls history (CallsHistoryRow::Kind) and its filters.
constexpr int summaryKind = 0;
constexpr int entryKind = 3;
constexpr int allFilter = 0;
constexpr int incomingFilter = 1;
constexpr int outgoingFilter = 2;
// The contact row's action that starts a video call (ContactsScreenViewModel::Choice).
constexpr int videoCallChoice = 4;

const QString red = QStringLiteral("#ff0000");
const QString blue = QStringLiteral("#0000ff");

// Whether a shown colour is the sent one after encoding: the sent colour's own channel strong, the
// others weak.
bool looksLike(const QString &shown, const QString &sent)
{
    const QColor seen = QColor::fromString(shown);
    const QColor want = QColor::fromString(sent);
    const auto near = [](int got, int wanted) { return std::abs(got - wanted) < 70; };
    return seen.isValid() && near(seen.red(), want.red()) && near(seen.green(), want.green()) && near(seen.blue(), want.blue());
}

} // namespace

// Two program instances on one X display, each with a camera of its own colour, against one
// development server and a TURN server: a video call from a contact row to its summary in the
// history, every step checked on both sides.
class TestCallRoad : public QObject
{
    Q_OBJECT

    TestXvfb _xvfb;
    TestCoturn _coturn;
    DevServer _server;
    std::unique_ptr<InstanceHost> _a;
    std::unique_ptr<InstanceHost> _b;

    static HostTarget callsScreen() { return {QStringLiteral("callsScreen"), QStringLiteral("model")}; }
    static HostTarget history() { return {QStringLiteral("callsScreen"), QStringLiteral("model.history")}; }
    static HostTarget item(const QString &name) { return {name, QString()}; }

    // Asks the command about the named item until its answer passes: whether it did in time.
    static bool askUntil(InstanceHost &host, const QString &command, const QString &itemName,
                         const std::function<bool(const QJsonValue &)> &passes)
    {
        const QJsonObject asked{{QStringLiteral("cmd"), command}, {QStringLiteral("target"), itemName}, {QStringLiteral("path"), QString()}};
        QDeadlineTimer deadline(callRoadStepTimeoutMs);
        HostAnswer answer;
        do {
            answer = host.send(asked);
            if (answer.ok && passes(answer.value)) {
                return true;
            }
            QTest::qWait(100);
        } while (!deadline.hasExpired());
        qWarning().noquote() << host.name() << command << itemName << "last answered"
                             << (answer.ok ? QJsonDocument(QJsonArray{answer.value}).toJson(QJsonDocument::Compact) : answer.error);
        return false;
    }

    // Until the named VideoOutput's sink has got some frames.
    static bool waitForFrames(InstanceHost &host, const QString &videoOutput)
    {
        return askUntil(host, QStringLiteral("frames"), videoOutput, [](const QJsonValue &frames) { return frames.toInt() >= flowingFrames; });
    }

    // Until the window shows about this colour at the named item's centre.
    static bool waitForColour(InstanceHost &host, const QString &itemName, const QString &colour)
    {
        return askUntil(host, QStringLiteral("pixel"), itemName,
                        [colour](const QJsonValue &shown) { return looksLike(shown.toString(), colour); });
    }

    // The history's call entries under the filter: [{subtitle, mediaType}].
    static QJsonArray entriesUnder(InstanceHost &host, int filter)
    {
        if (const HostAnswer set = host.set(callsScreen(), QStringLiteral("filter"), filter); !set.ok) {
            qWarning().noquote() << set.error;
            return {};
        }
        const HostAnswer rows = host.rows(history(), {QStringLiteral("kind"), QStringLiteral("subtitle"), QStringLiteral("mediaType")});
        QJsonArray entries;
        for (const QJsonValue &row : rows.value.toArray()) {
            if (row.toObject().value(QStringLiteral("kind")).toInt() == entryKind) {
                entries.append(QJsonObject{{QStringLiteral("subtitle"), row.toObject().value(QStringLiteral("subtitle"))},
                                           {QStringLiteral("mediaType"), row.toObject().value(QStringLiteral("mediaType"))}});
            }
        }
        return entries;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY2(_xvfb.start(), qPrintable(_xvfb.output()));
        QVERIFY2(_coturn.start(), qPrintable(_coturn.output()));
        qputenv("DISPLAY", _xvfb.displayName().toUtf8());
        QVERIFY2(_server.listen(), qPrintable(_server.errorString()));
        _server.setIceServers({_coturn.turnServer()});
        _a = std::make_unique<InstanceHost>(QStringLiteral("A"));
        _b = std::make_unique<InstanceHost>(QStringLiteral("B"));
        _a->setVideoColour(red);
        _b->setVideoColour(blue);
        QVERIFY2(_a->start(_server.endpoint().host, _server.port(), 180000, true), qPrintable(_a->error()));
        QVERIFY2(_b->start(_server.endpoint().host, _server.port(), 180000, true), qPrintable(_b->error()));
    }

    void cleanup()
    {
        _a.reset();
        _b.reset();
        _coturn.stop();
        _xvfb.stop();
    }

    void videoCallRoad()
    {
        QElapsedTimer road;
        road.start();
        InstanceHost &a = *_a;
        InstanceHost &b = *_b;

        // Both onboard; A adds B by UIN in Contacts.
        const auto [uinA, uinB] = RoadSteps::onboardBoth(a, b, callRoadStepTimeoutMs);
        QVERIFY(!uinA.isEmpty());
        QVERIFY(RoadSteps::addContact(a, uinB, callRoadStepTimeoutMs));
        const HostTarget contacts{QStringLiteral("contactsScreen")};

        // A video-calls B from B's row; B rings with exactly one calls page on its stack and answers there.
        HOST_OK(called, a.invoke(contacts, QStringLiteral("run"), {uinB, videoCallChoice}));
        HOST_OK(aCalls, a.waitFor(callsScreen(), QStringLiteral("mediaType"), videoCall, callRoadStepTimeoutMs));
        HOST_OK(bRings, b.waitFor(callsScreen(), QStringLiteral("incoming"), true, callRoadStepTimeoutMs));
        HOST_OK(bVideo, b.get(callsScreen(), QStringLiteral("mediaType")));
        QCOMPARE(bVideo.value.toInt(), videoCall);
        for (InstanceHost *side : {&a, &b}) {
            HOST_OK(depth, side->get(item(QStringLiteral("rootStack")), QStringLiteral("depth")));
            QCOMPARE(depth.value.toInt(), 2);
        }
        HOST_OK(answered, b.invoke(callsScreen(), QStringLiteral("accept")));
        for (InstanceHost *side : {&a, &b}) {
            HOST_OK(active, side->waitFor(callsScreen(), QStringLiteral("callState"), activeState, callRoadStepTimeoutMs));
            HOST_OK(stage, side->waitFor(callsScreen(), QStringLiteral("stageShown"), true, callRoadStepTimeoutMs));
        }

        // On both, the stage's main view gets frames and shows the other's colour, the preview the own.
        for (const auto &[side, own, other] : {std::tuple{&a, red, blue}, std::tuple{&b, blue, red}}) {
            QVERIFY(waitForFrames(*side, QStringLiteral("stageMainVideo")));
            QVERIFY(waitForFrames(*side, QStringLiteral("stagePreviewVideo")));
            QVERIFY(waitForColour(*side, QStringLiteral("stageMainVideo"), other));
            QVERIFY(waitForColour(*side, QStringLiteral("stagePreviewVideo"), own));
        }

        // A mutes and reads "Unmute"; B stays in the call.
        HOST_OK(muted, a.invoke(callsScreen(), QStringLiteral("toggleMute")));
        HOST_OK(unmuteLabel, a.waitFor(callsScreen(), QStringLiteral("muteLabel"), QStringLiteral("Unmute"), callRoadStepTimeoutMs));
        HOST_OK(aMuted, a.get(callsScreen(), QStringLiteral("muted")));
        QCOMPARE(aMuted.value.toBool(), true);
        HOST_OK(bStill, b.get(callsScreen(), QStringLiteral("callState")));
        QCOMPARE(bStill.value.toInt(), activeState);
        HOST_OK(bNotMuted, b.get(callsScreen(), QStringLiteral("muted")));
        QCOMPARE(bNotMuted.value.toBool(), false);

        // A hangs up: both show the summary card, then one video entry "Call ended", under
        // "Outgoing" at A and "Incoming" at B.
        HOST_OK(hungUp, a.invoke(callsScreen(), QStringLiteral("hangup")));
        for (InstanceHost *side : {&a, &b}) {
            HOST_OK(summary, side->waitForRow(history(), {{QStringLiteral("kind"), summaryKind}}, {QStringLiteral("subtitle")}, false,
                                              callRoadStepTimeoutMs));
        }
        // The calls page goes back by itself once the call is over; the history is then the Calls tab's.
        for (InstanceHost *side : {&a, &b}) {
            HOST_OK(back, side->waitFor(item(QStringLiteral("rootStack")), QStringLiteral("depth"), 1, callRoadStepTimeoutMs));
            HOST_OK(settled, side->waitFor(item(QStringLiteral("rootStack")), QStringLiteral("busy"), false, callRoadStepTimeoutMs));
            HOST_OK(tab, side->click(QStringLiteral("homeTab1")));
        }
        for (InstanceHost *side : {&a, &b}) {
            HOST_OK(summaryGone, side->waitForRow(history(), {{QStringLiteral("kind"), summaryKind}}, {}, true, callRoadStepTimeoutMs));
            HOST_OK(entry, side->waitForRow(history(), {{QStringLiteral("kind"), entryKind}}, {}, false, callRoadStepTimeoutMs));
        }
        const QJsonArray ended{QJsonObject{{QStringLiteral("subtitle"), QStringLiteral("Call ended")}, {QStringLiteral("mediaType"), videoCall}}};
        for (const auto &[side, under, notUnder] : {std::tuple{&a, outgoingFilter, incomingFilter}, std::tuple{&b, incomingFilter, outgoingFilter}}) {
            const QJsonArray all = entriesUnder(*side, allFilter);
            QVERIFY2(all == ended, QJsonDocument(all).toJson());
            const QJsonArray filtered = entriesUnder(*side, under);
            QVERIFY2(filtered == ended, QJsonDocument(filtered).toJson());
            const QJsonArray other = entriesUnder(*side, notUnder);
            QVERIFY2(other.isEmpty(), QJsonDocument(other).toJson());
        }

        // Neither program logged a QML warning on the way.
        for (InstanceHost *side : {&a, &b}) {
            const int exitCode = side->quit();
            if (exitCode != 0) {
                qWarning().noquote() << side->output();
            }
            QCOMPARE(exitCode, 0);
        }
        qInfo("call road: %lld ms", road.elapsed());
    }
};

TALVO_TEST_MAIN(TestCallRoad)
#include "tst_call_road.moc"
