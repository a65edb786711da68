#pragma once

#include "ui/message/BubbleLayout.h"
#include "ui/message/ImageMessagePreviewViewModel.h"

#include <QBasicTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>

class QVariantAnimation;

// The picture preview a bubble draws for an image message: the preview's state from its view-model,
// the box's size (animated briefly when it changes), the picture decoded at the box's pixel size,
// and whether the progress indicator shows: only once a load has taken a moment, so that a picture
// already on the device never flashes one. UI thread only.
class BubblePicture : public QObject
{
    Q_OBJECT

public:
    explicit BubblePicture(QObject *parent = nullptr);
    ~BubblePicture() override;

    // The inputs, from the bubble.
    void setSource(MessageMediaSource *source);
    void setMediaRef(const QString &mediaRef);
    void setAutoDownloadPhotos(bool autoDownload);
    void setMaxWidth(qreal maxWidth);
    // The window's pixel ratio, which the picture is decoded for.
    void setPixelRatio(qreal ratio);

    ImageMessagePreviewViewModel::Status status() const { return _model->status(); }
    // What the layout needs: the box's current size, the words shown in place of the picture, and
    // whether the status goes over the picture (for a bubble without text).
    BubbleLayout::PictureState state(const QObject *texts, bool mediaOnly) const;
    // The picture cut to the box; null until decoded (the previous one stays until a new one is).
    QImage picture() const { return _picture; }
    bool isBusy() const { return _busy; }

    // A tap on the box: "Tap to download" starts the download; true when it showed the picture, for
    // the bubble's media tap.
    bool tap();

Q_SIGNALS:
    // The box's size or its words changed: lay out again.
    void layoutChanged();
    // The picture arrived: paint again.
    void pictureChanged();
    void busyChanged();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void modelChanged();
    void decode();
    // Shows this picture in place of the one before, which the cache may then let go.
    void showPicture(QImage picture);
    void setBusy(bool busy);

    ImageMessagePreviewViewModel *_model;
    // The box's size as drawn, and where it is heading.
    QSizeF _size;
    QSizeF _target;
    ImageMessagePreviewViewModel::Status _lastStatus;
    QVariantAnimation *_resize = nullptr;
    qreal _pixelRatio = 1;
    QImage _picture;
    // The file and pixel size of the picture shown or being decoded.
    QString _pictureKey;
    QFutureWatcher<QImage> *_decoding = nullptr;
    QBasicTimer _grace;
    bool _busy = false;
};
