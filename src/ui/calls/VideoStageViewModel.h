#pragma once

#include "chat/ActiveCallSession.h"
#include "ui/calls/VideoStageLayout.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ChatService;
class VideoRenderer;

// The video stage of a one-to-one video call: which renderer fills the stage and which sits in the
// preview, mirrored or not, and the swap and preview place the user chose. Those last for as long
// as the same video call; another call, or none, starts again unswapped in the default corner.
// Owned by a calls screen, which hands it every session the chat service publishes.
class VideoStageViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A calls screen's own")

    Q_PROPERTY(QObject *mainRenderer READ mainRenderer NOTIFY changed)
    Q_PROPERTY(bool mainMirrored READ mainMirrored NOTIFY changed)
    Q_PROPERTY(bool previewShown READ previewShown NOTIFY changed)
    Q_PROPERTY(QObject *previewRenderer READ previewRenderer NOTIFY changed)
    Q_PROPERTY(bool previewMirrored READ previewMirrored NOTIFY changed)
    // Shown with the camera icon while nothing fills the stage.
    Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY changed)
    Q_PROPERTY(bool swapped READ swapped NOTIFY changed)
    // Whether the user moved the preview during this call, and where to.
    Q_PROPERTY(bool offsetStored READ offsetStored NOTIFY changed)
    Q_PROPERTY(QPointF storedOffset READ storedOffset NOTIFY changed)

    Q_PROPERTY(double aspectRatio READ aspectRatio CONSTANT)
    Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(QSizeF previewSize READ previewSize CONSTANT)
    Q_PROPERTY(double previewRadius READ previewRadius CONSTANT)

public:
    explicit VideoStageViewModel(QObject *parent = nullptr);

    // Reads the chat service's renderers (none without one) and keeps the user's choices only
    // while the session is the same video call.
    void update(const ChatService *chat, const std::optional<ActiveCallSession> &session);

    QObject *mainRenderer() const;
    bool mainMirrored() const { return _streams.mainMirrored; }
    bool previewShown() const { return _streams.preview != VideoStageLayout::Stream::none; }
    QObject *previewRenderer() const;
    bool previewMirrored() const { return _streams.previewMirrored; }
    QString placeholderText() const { return _placeholder; }
    bool swapped() const { return _swapped; }
    bool offsetStored() const { return _offset.has_value(); }
    QPointF storedOffset() const { return _offset.value_or(QPointF()); }
    const std::optional<QString> &key() const { return _key; }

    static double aspectRatio() { return VideoStageLayout::aspectRatio; }
    static double cornerRadius() { return VideoStageLayout::cornerRadius; }
    static QSizeF previewSize() { return VideoStageLayout::previewSize; }
    static double previewRadius() { return VideoStageLayout::previewRadius; }

    // Where the preview shows on a stage of this size (pass offsetStored and storedOffset, so
    // that a binding follows them).
    Q_INVOKABLE QPointF shownOffset(bool stored, QPointF offset, double width, double height) const;
    // Exchanges the two streams.
    Q_INVOKABLE void toggle();
    // Moves the preview by a drag's step, keeping it inside a stage of this size.
    Q_INVOKABLE void drag(double dx, double dy, double width, double height);

Q_SIGNALS:
    void changed();

private:
    VideoRenderer *_rendererFor(VideoStageLayout::Stream stream) const;
    void _choose();

    QPointer<VideoRenderer> _local;
    QPointer<VideoRenderer> _remote;
    bool _remoteVideo = false;
    VideoStageLayout::Streams _streams;
    QString _placeholder;
    std::optional<QString> _key;
    bool _swapped = false;
    std::optional<QPointF> _offset;
};
