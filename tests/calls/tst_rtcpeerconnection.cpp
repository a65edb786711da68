/*
 * Runs calls, data channels and device failures through real peer connections and checks what
 * comes out at the far end. The two ends of a call live in `_a` and `_b`; a test fills them by
 * hand or with `_build`, and `_negotiate` then links them with A offering and B answering. Capture
 * streams and data channels are added before the offer, because the offer describes what exists at
 * that moment. Connecting and media flow go on in the background, so the tests poll with a time
 * limit for their results. `cleanup` closes whatever a test left in both sides and gives the next
 * one fresh ones.
 */
#include "calls/rtc/AudioOutput.h"
#include "calls/rtc/GstSupport.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/MediaSourceFactory.h"
#include "calls/rtc/RtcDataChannel.h"
#include "calls/rtc/RtcException.h"
#include "calls/rtc/RtcMediaStream.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "calls/rtc/VideoRenderer.h"
#include "platform/FormatException.h"
#include "platform/SharedRun.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVideoSink>

#include <gst/gst.h>

#include <functional>

// Two peer connections in one process on loopback, wired to each other directly.

namespace {

// An upper limit in milliseconds, not a delay: the polling waits that use it return as soon as
// their condition holds.
constexpr int connectTimeoutMs = 20000;

// A microphone that cannot be opened: the capture pipeline fails as a missing device makes it fail.
class MissingMicrophone final : public MediaSourceFactory
{
protected:
    GstElement *_createSource(RtcMediaKind) override
    {
        // filesrc does not open its file when the location is set, only when its state is raised.
        // The element is therefore made without trouble, and the error appears once the capture
        // pipeline starts.
        GstElement *source = gst_element_factory_make("filesrc", nullptr);
        g_object_set(source, "location", "/nonexistent/talvo-microphone", nullptr);
        return source;
    }
};

// The text a capture fails with.
QString captureFailure(MediaSourceFactory &sources)
{
    // Only audio is asked for, so the failure can come from nothing but the microphone. An empty
    // result means that the capture succeeded; an exception other than RtcException passes through
    // to the caller.
    MediaConstraints constraints;
    constraints.audio = MediaConstraints::Audio{};
    try {
        TestAsync::run(sources.capture(constraints));
    } catch (const RtcException &e) {
        return e.message();
    }
    return QString();
}

int warningsLike(const QString &text, const std::function<void()> &action)
{
    // Static because Qt takes a plain function pointer as message handler, and a lambda that
    // captures cannot become one. Both values outlive the call, so they are set anew each time;
    // calls must not be nested, as the inner one would overwrite the outer one's text and count.
    static int count = 0;
    static QString wanted;
    count = 0;
    wanted = text;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            // The message type is ignored, so a debug line with the text counts as much as a
            // warning. Messages are not passed on to the previous handler, so nothing is printed
            // while the action runs.
            if (message.contains(wanted)) {
                ++count;
            }
        });
    action();
    qInstallMessageHandler(previous);
    return count;
}

// Counts GLib's critical messages (failed checks of a library's arguments) while it exists; they
// still go to the handler before it.
class GlibCriticalCount
{
public:
    // GLib keeps `this` as the handler's data, so the object must stay at one address until the
    // destructor puts the old handler back. That is why copying is deleted.
    GlibCriticalCount() : _previous(g_log_set_default_handler(&GlibCriticalCount::_handle, this)) {}
    ~GlibCriticalCount() { g_log_set_default_handler(_previous, nullptr); }
    GlibCriticalCount(const GlibCriticalCount &) = delete;
    GlibCriticalCount &operator=(const GlibCriticalCount &) = delete;

    int count() const { return _count; }

private:
    static void _handle(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer data)
    {
        auto *self = static_cast<GlibCriticalCount *>(data);
        // The level is a set of bits that can carry flags such as G_LOG_FLAG_FATAL next to the
        // severity, so the critical bit is tested on its own rather than compared for equality.
        if (level & G_LOG_LEVEL_CRITICAL) {
            ++self->_count;
        }
        g_log_default_handler(domain, level, message, nullptr);
    }

    GLogFunc _previous;
    int _count = 0;
};

// One end of a call and what it has received. `cleanup` replaces the whole value, so a field added
// here is reset between tests without further code. `output` reaches the connection only through
// `_build`; tests that make their own connection leave it unused.
struct Side
{
    std::shared_ptr<CountingAudioOutput> output = std::make_shared<CountingAudioOutput>();
    std::unique_ptr<RtcPeerConnection> connection;
    std::shared_ptr<LocalMediaStream> stream;
    QList<RtcTrackEvent> tracks;
};

} // namespace

class TestRtcPeerConnection : public QObject
{
    Q_OBJECT

private:
    TestMediaSourceFactory _sources;
    Side _a;
    Side _b;

    // Makes one end ready to negotiate: the connection, a captured stream added to it, and a
    // listener for received tracks. It must run before `_negotiate`, so that the offer or answer
    // covers the stream and no track event is missed. The listener keeps a reference to `side`,
    // which has to be `_a` or `_b` and not a local.
    void _build(Side &side, const QString &remoteStreamId, bool withVideo)
    {
        RtcPeerConnectionOptions options;
        options.audioOutput = side.output;
        options.remoteStreamId = remoteStreamId;
        side.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{}, options);
        MediaConstraints constraints;
        constraints.audio = MediaConstraints::Audio{};
        if (withVideo) {
            constraints.video = MediaConstraints::Video{};
        }
        side.stream = TestAsync::run(_sources.capture(constraints));
        side.connection->addStream(side.stream);
        connect(side.connection.get(), &RtcPeerConnection::track, this,
                [&side](const RtcTrackEvent &event) { side.tracks.append(event); });
    }

    // Carries candidates one way only, so a full link takes two calls with the sides swapped. Both
    // connections must exist by then. The receiving connection is the context object, so Qt drops
    // the link when that one is destroyed.
    static void _wireCandidates(Side &from, Side &to)
    {
        connect(from.connection.get(), &RtcPeerConnection::iceCandidate, to.connection.get(),
                [&to](const RtcIceCandidate &candidate) { TestAsync::run(to.connection->addIceCandidate(candidate)); });
    }

    // A file channel from A to B, open on A's side; null when it did not open in time.
    std::shared_ptr<RtcDataChannel> _openFileChannel()
    {
        _a.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        _b.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        auto channel = _a.connection->createDataChannel(QStringLiteral("rd-file"), QStringLiteral("sctp"));
        // The spy is in place before negotiation starts, so an opening that comes while
        // `_negotiate` is still running is counted too.
        QSignalSpy opened(channel.get(), &RtcDataChannel::opened);
        _negotiate(false);
        // On a timeout the connections stay in `_a` and `_b` for `cleanup`; callers check the
        // result for null before using it.
        return QTest::qWaitFor([&] { return opened.count() == 1; }, connectTimeoutMs) ? channel : nullptr;
    }

    // Expects both connections to exist, with their streams or channels already added.
    void _negotiate(bool video)
    {
        // Wired before any description is set: setting the local one starts the gathering of
        // candidates, and those found before the link exists would be lost.
        _wireCandidates(_a, _b);
        _wireCandidates(_b, _a);
        const auto offer = TestAsync::run(_a.connection->createOffer({true, video}));
        TestAsync::run(_a.connection->setLocalDescription(offer));
        // B can answer only after it has the offer, and A can take the answer only after its own
        // offer is set as local, so these steps cannot be reordered.
        TestAsync::run(_b.connection->setRemoteDescription(offer));
        const auto answer = TestAsync::run(_b.connection->createAnswer());
        TestAsync::run(_b.connection->setLocalDescription(answer));
        TestAsync::run(_a.connection->setRemoteDescription(answer));
    }

    static bool _connected(const Side &side)
    {
        return side.connection->connectionState() == RtcPeerConnectionState::connected;
    }

private Q_SLOTS:
    // Qt Test runs this after each test function, also after one that failed halfway. Either
    // pointer may be null: some tests have no stream, some no connection, and one resets its
    // connection itself.
    void cleanup()
    {
        for (Side *side : {&_a, &_b}) {
            if (side->connection) {
                // The connection is closed before the stream that feeds it is disposed. Some tests
                // have closed it already, so close() has to put up with a second call.
                TestAsync::run(side->connection->close());
            }
            if (side->stream) {
                TestAsync::run(side->stream->dispose());
            }
            *side = Side{};
        }
    }

    void audioAndVideoFlowBothWays()
    {
        _build(_a, QStringLiteral("remote-a"), true);
        _build(_b, QStringLiteral("remote-b"), true);
        _negotiate(true);
        QTRY_VERIFY_WITH_TIMEOUT(_connected(_a) && _connected(_b), connectTimeoutMs);
        // One audio and one video track make two events for each side. They can come after the
        // connected state, hence the separate waits.
        QTRY_COMPARE_WITH_TIMEOUT(_b.tracks.size(), 2, connectTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(_a.tracks.size(), 2, connectTimeoutMs);

        // Every received track joins the one remote stream.
        const auto stream = _b.connection->remoteStream();
        QVERIFY(stream);
        QCOMPARE(stream->id(), QStringLiteral("remote-b"));
        QCOMPARE(stream->audioTracks().size(), 1);
        QCOMPARE(stream->videoTracks().size(), 1);
        // value(0) gives a null pointer for an empty list, so an event without streams fails the
        // comparison instead of reading out of bounds.
        QCOMPARE(_b.tracks.last().streams.value(0), stream);

        VideoRenderer renderer;
        QVideoSink sink;
        renderer.setVideoSink(&sink);
        renderer.setSource(stream);
        QVERIFY(renderer.hasSource());
        QTRY_VERIFY_WITH_TIMEOUT(renderer.framesRendered() >= 3, connectTimeoutMs);
        QCOMPARE(renderer.lastFrameSize(), QSize(320, 240));
        QCOMPARE(sink.videoFrame().size(), QSize(320, 240));
        // Without a source the view shows nothing.
        renderer.setSource(nullptr);
        // Checked without a wait: the renderer has to let go of the source and clear the sink
        // within setSource itself.
        QVERIFY(!renderer.hasSource());
        QVERIFY(!sink.videoFrame().isValid());
        QTRY_VERIFY_WITH_TIMEOUT(_b.output->buffersPlayed() > 10, connectTimeoutMs);
    }

    void statisticsNameTheSelectedPairAndCountMedia()
    {
        _build(_a, QStringLiteral("remote-a"), false);
        _build(_b, QStringLiteral("remote-b"), false);
        _negotiate(false);
        // Connected alone is not enough, since the test also looks for received media; A must have
        // reported a track as well.
        QTRY_VERIFY_WITH_TIMEOUT(_connected(_a) && !_a.tracks.isEmpty(), connectTimeoutMs);

        const auto reports = TestAsync::run(_a.connection->getStats());
        QHash<QString, RtcStatsReport> byId;
        for (const auto &report : reports) {
            // Reports refer to each other by id. The test follows the chain from transport to
            // candidate pair to the local and remote candidates, and this index resolves each
            // step.
            byId.insert(report.id, report);
        }
        const auto transport = std::find_if(reports.begin(), reports.end(),
                                            [](const auto &r) { return r.type == QLatin1String("transport"); });
        QVERIFY(transport != reports.end());
        // A missing id gives a default-made report rather than an error, so a broken link shows up
        // in the comparison of `type` that follows.
        const auto pair = byId.value(transport->values.value(QStringLiteral("selectedCandidatePairId")).toString());
        QCOMPARE(pair.type, QStringLiteral("candidate-pair"));
        const auto local = byId.value(pair.values.value(QStringLiteral("localCandidateId")).toString());
        const auto remote = byId.value(pair.values.value(QStringLiteral("remoteCandidateId")).toString());
        QCOMPARE(local.type, QStringLiteral("local-candidate"));
        QCOMPARE(remote.type, QStringLiteral("remote-candidate"));
        // Both ends run in one process, so A's own address on the chosen pair needs no server to
        // discover it.
        QCOMPARE(local.values.value(QStringLiteral("candidateType")).toString(), QStringLiteral("host"));
        // One inbound report with bytes is enough. A missing counter converts to 0 and so does not
        // pass the check.
        const bool received = std::any_of(reports.begin(), reports.end(), [](const RtcStatsReport &r) {
            return r.type == QLatin1String("inbound-rtp")
                && r.values.value(QStringLiteral("bytesReceived")).toLongLong() > 0;
        });
        QVERIFY(received);
    }

    void dataChannelCarriesTextAndBinary()
    {
        _a.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        _b.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        const auto channel = _a.connection->createDataChannel(QStringLiteral("rd-control"), QStringLiteral("sctp"));
        std::shared_ptr<RtcDataChannel> received;
        int receivedOpened = 0;
        QStringList texts;
        QList<QByteArray> blobs;
        // The signals of the incoming channel are connected inside this handler, as soon as the
        // channel is known, so that its opening and first messages find a listener. `received`
        // shares ownership, which keeps the channel for the checks below.
        connect(_b.connection.get(), &RtcPeerConnection::dataChannel, this,
                [&](const std::shared_ptr<RtcDataChannel> &incoming) {
                    received = incoming;
                    connect(incoming.get(), &RtcDataChannel::opened, this, [&receivedOpened] { ++receivedOpened; });
                    connect(incoming.get(), &RtcDataChannel::textReceived, this,
                            [&texts](const QString &t) { texts.append(t); });
                    connect(incoming.get(), &RtcDataChannel::binaryReceived, this,
                            [&blobs](const QByteArray &b) { blobs.append(b); });
                });
        QSignalSpy opened(channel.get(), &RtcDataChannel::opened);
        _negotiate(false);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, connectTimeoutMs);
        QCOMPARE(channel->state(), RtcDataChannel::State::open);
        QTRY_VERIFY_WITH_TIMEOUT(received != nullptr, connectTimeoutMs);
        channel->sendText(QStringLiteral("hello"));
        // Far larger than one network packet, so it crosses in pieces; the checks below expect a
        // single blob of 60000 bytes, not several parts.
        channel->sendBinary(QByteArray(60000, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(texts, QStringList{QStringLiteral("hello")}, connectTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(blobs.size(), 1, connectTimeoutMs);
        QCOMPARE(received->label(), QStringLiteral("rd-control"));
        QCOMPARE(received->protocol(), QStringLiteral("sctp"));
        QCOMPARE(channel->protocol(), QStringLiteral("sctp"));
        // Opened by the other side before it arrived here, and reported opened once all the same.
        QCOMPARE(receivedOpened, 1);
        QCOMPARE(blobs.first(), QByteArray(60000, 'x'));
    }

    // The peer goes while a data channel's writer waits for room in the SCTP send buffer: stopping
    // must let it go rather than wait until the association gives up, minutes later. The process
    // clock stands still, so that the teardown's own bound cannot end the wait.
    void closingWhileAWriterWaitsForAVanishedPeerEnds()
    {
        ScopedFakeClock fakeClock;
        const auto channel = _openFileChannel();
        QVERIFY(channel);
        // From here on A's data goes unacknowledged, so its send buffer can only fill up.
        TestAsync::run(_b.connection->close());
        // Far more than the SCTP send buffer holds; nothing is acknowledged any more.
        const QByteArray block(65536, 'x');
        // 64 blocks of 65536 bytes make 4 MiB. A send may be refused on the way, which ends the
        // loop; what was queued until then is what counts.
        for (int i = 0; i < 64; ++i) {
            try {
                channel->sendBinary(block);
            } catch (const RtcException &) {
                break;
            }
        }
        // Proves that the writer really has a backlog before the close: more than 1048576 bytes,
        // or sixteen of the blocks, must still be queued.
        QTRY_VERIFY_WITH_TIMEOUT(channel->bufferedAmount() > 1024 * 1024, connectTimeoutMs);
        // The close is started but not awaited, so a teardown that hangs fails at the 60 second
        // limit below instead of blocking the test.
        const auto closing = std::make_shared<SharedRun<void>>(_a.connection->close());
        QTRY_VERIFY_WITH_TIMEOUT(closing->isDone(), 60000);
    }

    // An open channel with a backlog is still held after its connection stopped and went (a copy
    // that owns it, a link that closes its channels only when it rebuilds): a send is refused and a
    // close does nothing, rather than reaching into the stopped webrtcbin. GLib checks what is left
    // of a freed one and complains, when the process does not crash first.
    void aChannelThatOutlivesItsConnectionRefusesToSendAndCloses()
    {
        const auto channel = _openFileChannel();
        QVERIFY(channel);
        // More than leaves before the stop: the channel is left open or closing, never closed.
        const QByteArray block(65536, 'x');
        // No exception is expected here, unlike in the test above: the peer is alive, and all 4
        // MiB must be accepted.
        for (int i = 0; i < 64; ++i) {
            channel->sendBinary(block);
        }
        TestAsync::run(_a.connection->close());
        // Destroys the connection while `channel` still holds the data channel, which is the
        // situation under test.
        _a.connection.reset();
        // Made after the teardown, so that it counts only what the late send and the two closes
        // cause.
        const GlibCriticalCount criticals;
        QVERIFY_THROWS_EXCEPTION(RtcException, channel->sendText(QStringLiteral("late")));
        // A second close finds the channel closing whatever the first one found.
        channel->close();
        channel->close();
        QCOMPARE(criticals.count(), 0);
    }

    // A message sent as the channel opens follows right behind the opening that announces the
    // channel to the other side, and arrives there all the same.
    void aMessageSentAsTheChannelOpensArrives()
    {
        _a.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        _b.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        const auto channel = _a.connection->createDataChannel(QStringLiteral("rd-file"), QStringLiteral("sctp"));
        std::shared_ptr<RtcDataChannel> received;
        QStringList texts;
        connect(_b.connection.get(), &RtcPeerConnection::dataChannel, this,
                [&](const std::shared_ptr<RtcDataChannel> &incoming) {
                    received = incoming;
                    connect(incoming.get(), &RtcDataChannel::textReceived, this,
                            [&texts](const QString &t) { texts.append(t); });
                });
        // Both ends live on this thread, so the sleep also holds up B's `dataChannel` handler. The
        // message has to be kept until that handler has connected `textReceived`.
        connect(channel.get(), &RtcDataChannel::opened, this, [&channel] {
            channel->sendText(QStringLiteral("first"));
            // Busy: the opening and the message both reach the other side before this thread
            // could take the announced channel on.
            QThread::msleep(300);
        });
        _negotiate(false);
        // The whole list is compared, so a message delivered twice fails as well. `received` is
        // set before its text signal is connected, so it cannot be null once a text is here.
        QTRY_COMPARE_WITH_TIMEOUT(texts, QStringList{QStringLiteral("first")}, connectTimeoutMs);
        QCOMPARE(received->label(), QStringLiteral("rd-file"));
    }

    void aReceiveOnlySideIsHeardThroughItsReports()
    {
        // A sends a still picture (a few bytes a second: B's reports would be seconds apart) and
        // calls B gone after 2.5 s without a packet; B only receives, and reports once a second.
        RtcPeerConnectionOptions sender;
        // Two and a half times the receiver's report interval of 1000 ms, so one late report does
        // not yet count as silence.
        sender.silenceBeforeDisconnected = std::chrono::milliseconds(2500);
        _a.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{}, sender);
        LocalMediaStream::Sources still;
        still.video = GstSupport::makeElement("videotestsrc");
        g_object_set(still.video, "is-live", TRUE, nullptr);
        // `pattern` is an enum property; this helper sets it from its text name, which
        // g_object_set does not accept.
        gst_util_set_object_arg(G_OBJECT(still.video), "pattern", "black");
        still.videoFormat = {640, 360, 15};
        _a.stream = TestAsync::run(LocalMediaStream::start(still));
        _a.connection->addStream(_a.stream);
        RtcPeerConnectionOptions receiver;
        receiver.rtcpMinimumInterval = std::chrono::milliseconds(1000);
        _b.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{}, receiver);
        // B has nothing to send, so it has to ask for the video itself. It is also the one that
        // offers here, which is why `_negotiate`, where A offers, is not used.
        _b.connection->addReceiveOnly(RtcMediaKind::video);
        connect(_b.connection.get(), &RtcPeerConnection::track, this,
                [this](const RtcTrackEvent &event) { _b.tracks.append(event); });
        _wireCandidates(_a, _b);
        _wireCandidates(_b, _a);
        const auto offer = TestAsync::run(_b.connection->createOffer({false, false}));
        TestAsync::run(_b.connection->setLocalDescription(offer));
        TestAsync::run(_a.connection->setRemoteDescription(offer));
        const auto answer = TestAsync::run(_a.connection->createAnswer());
        TestAsync::run(_a.connection->setLocalDescription(answer));
        TestAsync::run(_b.connection->setRemoteDescription(answer));
        QTRY_VERIFY_WITH_TIMEOUT(_connected(_a) && _connected(_b) && !_b.tracks.isEmpty(), connectTimeoutMs);

        // Recording starts only once both ends are connected, so state changes during setup do not
        // count.
        QList<RtcPeerConnectionState> states;
        connect(_a.connection.get(), &RtcPeerConnection::connectionStateChanged, this,
                [this, &states] { states.append(_a.connection->connectionState()); });
        // More than twice the 2500 ms limit, so reports that failed to arrive would have time to
        // show.
        QTest::qWait(6000);
        // Looks at the whole record: a connection that dropped and recovered within the wait fails
        // here, though the check of the final state would pass.
        QVERIFY2(!states.contains(RtcPeerConnectionState::disconnected), "the sender called the receiver gone");
        QVERIFY(_connected(_a));
    }

    void videoBitrateFollowsTheHintAndComesBack()
    {
        GstSupport::ensureInitialized();
        LocalMediaStream::Sources sources;
        sources.video = GstSupport::makeElement("videotestsrc");
        g_object_set(sources.video, "is-live", TRUE, nullptr);
        sources.videoFormat = {640, 360, 15};
        sources.videoPreview = false;
        _a.stream = TestAsync::run(LocalMediaStream::start(sources));
        // The starting bitrate is read rather than written down as a number, so the test holds for
        // whatever default the stream picks.
        const int started = _a.stream->videoBitrate();
        QVERIFY(started > 0);
        // Without a preview the track carries no frames of its own.
        QCOMPARE(_a.stream->videoTracks().size(), 1);
        QVERIFY(!_a.stream->videoTracks().first()->frames());
        _a.stream->setVideoBitrate(800'000);
        QCOMPARE(_a.stream->videoBitrate(), 800'000);
        // An empty hint removes the limit, and the bitrate must return to exactly the value read
        // at the start.
        _a.stream->setVideoBitrate(std::nullopt);
        QCOMPARE(_a.stream->videoBitrate(), started);
    }

    // Each row fills one of the two columns, and the one left empty tells the test which call to
    // make.
    void refusesWhatIsNotADescriptionOrACandidate_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<QString>("candidate");
        QTest::newRow("garbage description") << QStringLiteral("hello") << QString();
        QTest::newRow("description without media")
            << QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n") << QString();
        QTest::newRow("garbage candidate") << QString() << QStringLiteral("hello");
        // Well formed up to the port, but the keyword `typ` is missing before `host`.
        QTest::newRow("candidate without type")
            << QString() << QStringLiteral("candidate:1 1 UDP 2015364095 127.0.0.1 60356 host");
    }

    void refusesWhatIsNotADescriptionOrACandidate()
    {
        QFETCH(QString, sdp);
        QFETCH(QString, candidate);
        _a.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        try {
            if (!sdp.isEmpty()) {
                TestAsync::run(_a.connection->setRemoteDescription({RtcSdpType::offer, sdp}));
            } else {
                TestAsync::run(_a.connection->addIceCandidate({candidate, QStringLiteral("audio0"), 0}));
            }
            // Reached only when the call threw nothing. Just FormatException is caught, so a
            // refusal with another exception type fails the test too.
            QFAIL("accepted");
        } catch (const FormatException &) {}
    }

    void captureFailureNamesTheDevice()
    {
        MissingMicrophone sources;
        const QString failure = captureFailure(sources);
        // Only the start is compared, so further detail may follow. An empty text, meaning that
        // the capture succeeded, fails here as well.
        QVERIFY2(failure.startsWith(QLatin1String("microphone (audio) device not found")), qPrintable(failure));
    }

    void defaultCaptureReportsAMissingMicrophone()
    {
        // The real factory depends on the machine, so the test makes sense only where no audio
        // source exists. With none, the message is compared in full.
        if (systemHasDevice("Audio/Source")) {
            QSKIP("this machine has a microphone");
        }
        MediaSourceFactory sources;
        QCOMPARE(captureFailure(sources), QStringLiteral("microphone (audio) device not found"));
    }

    void systemOutputWithoutDevicePlaysSilentlyAndSaysSoOnce()
    {
        const bool hasOutput = systemHasDevice("Audio/Sink");
        QList<GstElement *> sinks;
        const int warnings = warningsLike(QStringLiteral("audioOutput unavailable"), [&sinks] {
            // Two sinks are asked for, so a warning for each of them would give 2 where the last
            // check expects 1.
            sinks << AudioOutput::system()->createSink() << AudioOutput::system()->createSink();
        });
        for (GstElement *sink : sinks) {
            QVERIFY(sink);
            // The factory's name is the element type, such as `fakesink`; the element's own name
            // would carry a number, as in `fakesink0`.
            const QString factory = QString::fromUtf8(GST_OBJECT_NAME(gst_element_get_factory(sink)));
            QCOMPARE(factory, hasOutput ? QStringLiteral("autoaudiosink") : QStringLiteral("fakesink"));
            // A new element has a floating reference. Sinking it first makes that reference ours,
            // and the unref then releases it, as no pipeline has taken the sink.
            gst_object_unref(gst_object_ref_sink(sink));
        }
        QCOMPARE(warnings, hasOutput ? 0 : 1);
    }

    void operationsFailOnceClosed()
    {
        _a.connection = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        // Watches from before the close to the end, so a candidate sent during or after the
        // teardown would be counted.
        QSignalSpy candidates(_a.connection.get(), &RtcPeerConnection::iceCandidate);
        TestAsync::run(_a.connection->close());
        QCOMPARE(_a.connection->connectionState(), RtcPeerConnectionState::closed);
        QVERIFY_THROWS_EXCEPTION(RtcException, TestAsync::run(_a.connection->getStats()));
        QVERIFY_THROWS_EXCEPTION(RtcException, TestAsync::run(_a.connection->createOffer({})));
        QCOMPARE(candidates.count(), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRtcPeerConnection)
#include "tst_rtcpeerconnection.moc"
