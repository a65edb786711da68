#pragma once

#include <QCoroTask>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class LocalMediaStream;

// One screen a host can share: where it lies on the desktop.
struct RdScreen
{
    QString id;
    QString name;
    QRect geometry;
    bool primary = false;

    friend bool operator==(const RdScreen &, const RdScreen &) = default;
};

// A running capture of a screen, encoded for a peer connection, with its picture size when the
// source can tell it.
struct RdScreenCapture
{
    std::shared_ptr<LocalMediaStream> stream;
    std::optional<QSize> size;
};

// Where a host's shared screen comes from. Event loop thread only.
class RdScreenSource
{
public:
    virtual ~RdScreenSource() = default;

    // The screens, the primary one first; none when nothing can be captured.
    virtual QList<RdScreen> screens() = 0;
    // Starts capturing the screen; throws RtcException when the capture does not start.
    virtual QCoro::Task<RdScreenCapture> capture(RdScreen screen) = 0;
};
