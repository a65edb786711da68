#pragma once

#include <QtGlobal>

#include <map>
#include <mutex>

typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;

namespace devserver {

// One participant's microphone as the media room server receives it: each RTP packet goes on to
// every listener's forwarding source, where it is re-payloaded (never decoded) for that listener's
// connection. Packets arrive on GStreamer's threads; sources come and go on the event loop.
class MediaRoomAudioFanOut
{
public:
    MediaRoomAudioFanOut() = default;
    ~MediaRoomAudioFanOut();
    MediaRoomAudioFanOut(const MediaRoomAudioFanOut &) = delete;
    MediaRoomAudioFanOut &operator=(const MediaRoomAudioFanOut &) = delete;

    // Any thread.
    void push(GstBuffer *packet);

    // A new source (a bin with a "src" pad giving Opus RTP) that forwards this audio until its
    // outlet is removed; `outlet` receives the outlet's id.
    GstElement *makeSource(quint64 &outlet);
    void removeOutlet(quint64 outlet);

private:
    std::mutex _mutex;
    std::map<quint64, GstElement *> _outlets; // each a reference of ours to an appsrc
    quint64 _nextOutlet = 1;
};

} // namespace devserver
