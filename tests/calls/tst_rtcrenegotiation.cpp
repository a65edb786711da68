#include "calls/rtc/GstSupport.h"
#include "calls/rtc/RtcDataChannel.h"
#include "calls/rtc/RtcException.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "calls/rtc/SdpMediaDirections.h"
#include "support/AudioListening.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <gst/gst.h>

#include <atomic>

// A live connection that changes what it sends, as a media server's connection to one listener
// does: one side offers a data channel first and then adds and removes audio tracks, each change a
// new offer on the same connection; the other side answers and hears each track as it comes.

namespace {

constexpr int renegotiationWaitMs = 20000;

// An Opus RTP source of a tone, as a media server forwards one participant's audio.
GstElement *toneSource(double frequency)
{
    GstSupport::ensureInitialized();
    const QByteArray description =
        QStringLiteral("audiotestsrc is-live=true volume=0.3 freq=%1 ! audioconvert ! audioresample "
                       "! capsfilter caps=audio/x-raw,rate=48000,channels=1 ! opusenc ! rtpopuspay pt=96")
            .arg(frequency)
            .toLatin1();
    return gst_parse_bin_from_description(description.constData(), TRUE, nullptr);
}

// A source that never gives anything, not even its caps.
GstElement *silentSource()
{
    return gst_parse_bin_from_description("queue", TRUE, nullptr);
}

} // namespace

class TestRtcRenegotiation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RtcPeerConnection> _sender;
    std::unique_ptr<RtcPeerConnection> _listener;
    std::shared_ptr<ListeningAudioOutput> _heard;
    std::shared_ptr<RtcDataChannel> _channel;
    QList<RtcSessionDescription> _answers;

    // One offer from the sender, answered by the listener.
    void _renegotiate()
    {
        const auto offer = TestAsync::run(_sender->createOffer({false, false}));
        TestAsync::run(_sender->setLocalDescription(offer));
        TestAsync::run(_listener->setRemoteDescription(offer));
        const auto answer = TestAsync::run(_listener->createAnswer());
        TestAsync::run(_listener->setLocalDescription(answer));
        TestAsync::run(_sender->setRemoteDescription(answer));
        _answers.append(answer);
    }

    bool _hears(double frequency)
    {
        return _heard->hearsTone(frequency) == std::optional<bool>(true);
    }

private Q_SLOTS:
    void init()
    {
        _heard = std::make_shared<ListeningAudioOutput>();
        _sender = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        RtcPeerConnectionOptions options;
        options.audioOutput = _heard;
        _listener = std::make_unique<RtcPeerConnection>(RtcConfiguration{}, options);
        connect(_sender.get(), &RtcPeerConnection::iceCandidate, _listener.get(),
                [this](const RtcIceCandidate &c) { TestAsync::run(_listener->addIceCandidate(c)); });
        connect(_listener.get(), &RtcPeerConnection::iceCandidate, _sender.get(),
                [this](const RtcIceCandidate &c) { TestAsync::run(_sender->addIceCandidate(c)); });
        // Nothing to send yet: the first offer carries only a data channel.
        _channel = _sender->createDataChannel(QStringLiteral("_reliable"));
        _renegotiate();
        QTRY_VERIFY_WITH_TIMEOUT(_listener->connectionState() == RtcPeerConnectionState::connected, renegotiationWaitMs);
    }

    void cleanup()
    {
        _channel.reset();
        for (auto *connection : {_sender.get(), _listener.get()}) {
            TestAsync::run(connection->close());
        }
        _sender.reset();
        _listener.reset();
        _answers.clear();
    }

    void addsAndRemovesTracksOnTheLiveConnection()
    {
        const quint64 a = TestAsync::run(_sender->addSendOnlyTrack(toneSource(440)));
        _renegotiate();
        QTRY_VERIFY_WITH_TIMEOUT(_hears(440), renegotiationWaitMs);

        const quint64 b = TestAsync::run(_sender->addSendOnlyTrack(toneSource(880)));
        _renegotiate();
        QTRY_VERIFY_WITH_TIMEOUT(_hears(880), renegotiationWaitMs);
        QCOMPARE(_heard->trackCount(), 2);
        const QStringList mids = SdpMediaDirections::mids(_answers.last().sdp);
        QCOMPARE(mids.size(), 3);

        // The first track goes: its section turns inactive, and the other keeps playing.
        _sender->removeSendOnlyTrack(a);
        _renegotiate();
        QCOMPARE(SdpMediaDirections::midsWith(_answers.last().sdp, QStringLiteral("inactive")), QStringList({mids[1]}));
        _heard->forget();
        QTRY_COMPARE_WITH_TIMEOUT(_heard->hearsTone(880), std::optional<bool>(true), renegotiationWaitMs);

        // A track added after a removal gets a new section and plays beside the other.
        TestAsync::run(_sender->addSendOnlyTrack(toneSource(660)));
        _renegotiate();
        QCOMPARE(SdpMediaDirections::mids(_answers.last().sdp).size(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(_hears(660), renegotiationWaitMs);
        _heard->forget();
        QTRY_VERIFY_WITH_TIMEOUT(_hears(880) && _hears(660), renegotiationWaitMs);
        QVERIFY(_listener->connectionState() == RtcPeerConnectionState::connected);
        _sender->removeSendOnlyTrack(b);
    }

    void failsToAddATrackWhoseSourceGivesNothing()
    {
        QVERIFY_THROWS_EXCEPTION(RtcException,
                                 TestAsync::run(_sender->addSendOnlyTrack(silentSource(), std::chrono::milliseconds(300))));
        // The next offer has no section for it.
        const auto offer = TestAsync::run(_sender->createOffer({false, false}));
        QCOMPARE(SdpMediaDirections::mids(offer.sdp).size(), 1);
    }

    void tapsReceivedAudioBeforeItIsDecoded()
    {
        auto packets = std::make_shared<std::atomic<int>>(0);
        auto opus = std::make_shared<std::atomic<bool>>(true);
        RtcPeerConnectionOptions options;
        options.audioOutput = _heard;
        options.receivedAudioRtp = [packets, opus](GstBuffer *buffer) {
            // An RTP header: version 2, payload type 96.
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                if (map.size < 12 || (map.data[0] >> 6) != 2 || (map.data[1] & 0x7f) != 96) {
                    opus->store(false);
                }
                gst_buffer_unmap(buffer, &map);
            }
            packets->fetch_add(1);
        };
        TestAsync::run(_listener->close());
        _listener = std::make_unique<RtcPeerConnection>(RtcConfiguration{}, options);
        TestAsync::run(_sender->close());
        _sender = std::make_unique<RtcPeerConnection>(RtcConfiguration{});
        connect(_sender.get(), &RtcPeerConnection::iceCandidate, _listener.get(),
                [this](const RtcIceCandidate &c) { TestAsync::run(_listener->addIceCandidate(c)); });
        connect(_listener.get(), &RtcPeerConnection::iceCandidate, _sender.get(),
                [this](const RtcIceCandidate &c) { TestAsync::run(_sender->addIceCandidate(c)); });
        TestAsync::run(_sender->addSendOnlyTrack(toneSource(440)));
        _renegotiate();
        QTRY_VERIFY_WITH_TIMEOUT(packets->load() > 25, renegotiationWaitMs);
        QVERIFY(opus->load());
        QTRY_VERIFY_WITH_TIMEOUT(_hears(440), renegotiationWaitMs); // and it still plays
    }
};

TALVO_TEST_GUILESS_MAIN(TestRtcRenegotiation)
#include "tst_rtcrenegotiation.moc"
