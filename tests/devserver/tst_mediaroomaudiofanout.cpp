/*
 * Checks that audio packets handed to MediaRoomAudioFanOut reach a listener's GStreamer pipeline
 * with a usable timestamp. One short pipeline makes real Opus RTP packets; a second one, already
 * playing, stands for the listener. The fan-out's source is added to it while packets are being
 * pushed, which is how a listener joins a running room. The first forwarded packet may not be
 * stamped later than the pipeline's running time.
 */
#include "calls/rtc/GstSupport.h"
#include "server/mediaroom/MediaRoomAudioFanOut.h"
#include "support/TestRegistry.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QTest>

#include <vector>

using namespace devserver;

namespace {

// Opus RTP packets as a participant's microphone sends them.
std::vector<GstBuffer *> opusPackets(int count)
{
    // The limited number of source buffers makes the stream end, and sync=false lets the packets
    // out without waiting for playback time.
    const QByteArray description = "audiotestsrc num-buffers=" + QByteArray::number(count)
        + " ! opusenc ! rtpopuspay pt=96 ! appsink name=out sync=false";
    GstElement *pipeline = gst_parse_launch(description.constData(), nullptr);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<GstBuffer *> packets;
    // At the end of the stream the pull returns null, which ends the loop.
    while (GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        // The sample only lends its buffer, so an own reference is taken before the sample is
        // released. The caller has to release each packet.
        packets.push_back(gst_buffer_ref(gst_sample_get_buffer(sample)));
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return packets;
}

} // namespace

class TestMediaRoomAudioFanOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // GStreamer has to be initialised before any pipeline is created, here once for all tests.
    void initTestCase() { GstSupport::ensureInitialized(); }

    // The listener's connection paces what it sends by these times: one taken from the clock's
    // absolute time would hold the listener's track back for hours.
    void forwardsWithTheListenersRunningTimeFromTheFirstPacket()
    {
        const std::vector<GstBuffer *> packets = opusPackets(10);
        QVERIFY(packets.size() >= 5);

        GstElement *pipeline = gst_pipeline_new("listener");
        // The pipeline is still empty and reaches PLAYING at once, so its clock is running before
        // the source arrives.
        QCOMPARE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_SUCCESS);
        MediaRoomAudioFanOut fanOut;
        quint64 outlet = 0;
        GstElement *source = fanOut.makeSource(outlet);
        GstElement *sink = GstSupport::makeElement("appsink");
        // With async off the sink does not make the playing pipeline wait for a first buffer when
        // it joins.
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
        QVERIFY(gst_element_link(source, sink));

        // A packet that comes while the source joins the running pipeline, then the rest.
        fanOut.push(packets[0]);
        // The sink starts before the source, so it is ready when the source begins to send.
        gst_element_sync_state_with_parent(sink);
        gst_element_sync_state_with_parent(source);
        for (size_t i = 1; i < packets.size(); ++i) {
            fanOut.push(packets[i]);
        }

        // The time limit turns a packet that does not arrive into a failure instead of a hang.
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        QVERIFY(sample);
        const GstClockTime forwarded = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
        gst_sample_unref(sample);
        const GstClockTime runningTime = gst_element_get_current_running_time(pipeline);
        // The running time is read after the packet came out and only grows, so a correct stamp
        // cannot exceed it. A packet without a timestamp is accepted too.
        QVERIFY2(!GST_CLOCK_TIME_IS_VALID(forwarded) || forwarded <= runningTime,
                 qPrintable(QStringLiteral("forwarded at %1 ns, running time %2 ns").arg(forwarded).arg(runningTime)));

        fanOut.removeOutlet(outlet);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        // Gives back the references taken in opusPackets(); the pipeline owned the source and the
        // sink.
        for (GstBuffer *packet : packets) {
            gst_buffer_unref(packet);
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestMediaRoomAudioFanOut)
#include "tst_mediaroomaudiofanout.moc"
