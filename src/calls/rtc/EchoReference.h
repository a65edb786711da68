#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

typedef struct _GstBin GstBin;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

// What a call plays, for the echo canceller of its microphone: the capture pipeline's webrtcdsp
// subtracts from the microphone what its webrtcechoprobe saw played. Each played track feeds its
// samples (feedCaps) in as they go to the loudspeaker; they are mixed, as the loudspeaker mixes them,
// and pass the probe. The mix lives in the capture pipeline, which outlives peer connections, so a
// connection built later (a recovery, a rejoin) feeds the same probe.
//
// Feeds come and go on any thread (GStreamer's, of the pipelines that play).
class EchoReference : public std::enable_shared_from_this<EchoReference>
{
public:
    // The raw audio a feed takes.
    static const QByteArray feedCaps;

    // One played track: its samples go into the mix until it is destroyed.
    class Feed
    {
    public:
        Feed(std::shared_ptr<EchoReference> reference, GstElement *source, GstPad *mixerPad);
        ~Feed();
        Feed(const Feed &) = delete;
        Feed &operator=(const Feed &) = delete;

        // Takes a reference of its own to the buffer; any thread.
        void push(GstBuffer *buffer);

    private:
        std::shared_ptr<EchoReference> _reference;
        GstElement *_source;
        GstPad *_mixerPad;
    };

    // Adds the mix and the probe to the capture pipeline's bin (before it starts). The probe's name is
    // what the bin's webrtcdsp is told.
    static std::shared_ptr<EchoReference> build(GstBin *bin);
    ~EchoReference();
    EchoReference(const EchoReference &) = delete;
    EchoReference &operator=(const EchoReference &) = delete;

    const QString &probeName() const { return _probeName; }
    // A new feed into the mix; none once the capture has stopped.
    std::unique_ptr<Feed> addFeed();
    // The capture stops (before its pipeline is torn down): feeds made from now on are none, those
    // alive push into nothing.
    void stop();

private:
    EchoReference(GstBin *bin, GstElement *mixer, QString probeName);
    void _remove(GstElement *source, GstPad *mixerPad);

    std::mutex _mutex;
    GstBin *_bin;
    GstElement *_mixer;
    QString _probeName;
    bool _stopped = false;
};
