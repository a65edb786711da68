#pragma once

#include "AvatarCropModel.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The avatar crop page: loads the picked picture upright (its orientation tag applied), keeps the
// framing under the square crop area as the user drags, pinches and turns the wheel, and on "Done"
// renders the framed square, on a worker, into a PNG in the temporary root's "avatar-crops"
// folder, which `cropped` hands on; the caller uploads and deletes it.
//
// Lives on the interface thread; a load or render that ends after the page went is dropped.
class AvatarCropViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The picture to crop; set once.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY changed)
    // The source is a copy made for this page, deleted when the page goes.
    Q_PROPERTY(bool ownsSource READ ownsSource WRITE setOwnsSource NOTIFY changed)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The upright picture's size in pixels.
    Q_PROPERTY(int imageWidth READ imageWidth NOTIFY changed)
    Q_PROPERTY(int imageHeight READ imageHeight NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY frameChanged)
    Q_PROPERTY(double offsetX READ offsetX NOTIFY frameChanged)
    Q_PROPERTY(double offsetY READ offsetY NOTIFY frameChanged)
    Q_PROPERTY(bool canFinish READ canFinish NOTIFY changed)

public:
    enum class Status { Loading, Failed, Ready };
    Q_ENUM(Status)

    explicit AvatarCropViewModel(QObject *parent = nullptr);
    ~AvatarCropViewModel() override;

    QString source() const { return _source; }
    void setSource(const QString &source);
    bool ownsSource() const { return _ownsSource; }
    void setOwnsSource(bool owns);
    Status status() const { return _status; }
    bool busy() const { return _busy; }
    int imageWidth() const { return _image.width(); }
    int imageHeight() const { return _image.height(); }
    double scale() const { return _frame.scale; }
    double offsetX() const { return _frame.offset.x(); }
    double offsetY() const { return _frame.offset.y(); }
    bool canFinish() const { return _status == Status::Ready && _fitted && !_busy; }
    const AvatarCropModel::Frame &frame() const { return _frame; }
    const QImage &image() const { return _image; }

    // At every layout: the crop area's side.
    Q_INVOKABLE void setViewportSide(double side);
    Q_INVOKABLE void beginGesture(double focalX, double focalY);
    // A drag is a gesture whose factor stays 1.
    Q_INVOKABLE void updateGesture(double factor, double focalX, double focalY);
    // Wheel notches (positive zooms in) about the cursor.
    Q_INVOKABLE void wheel(double notches, double x, double y);
    // "Done".
    Q_INVOKABLE void finish();

    // The framed square of the picture as a PNG at the given path's folder, named by the time.
    static QString renderCrop(const QImage &image, QRectF sourceSquare, int outputSide, const QString &folder);
    // The picture upright, or a failure's text.
    static QImage loadUpright(const QString &path);

Q_SIGNALS:
    void changed();
    void frameChanged();
    void cropped(const QString &path);
    void notice(const QString &text);

private:
    QCoro::Task<> _load();
    QCoro::Task<> _finish();
    bool _gesturesTaken() const { return _status == Status::Ready && _fitted && !_busy; }

    QString _source;
    bool _ownsSource = false;
    Status _status = Status::Loading;
    bool _busy = false;
    QImage _image;
    bool _fitted = false;
    AvatarCropModel::Frame _frame;
    AvatarCropModel::Frame _gestureStart;
    QPointF _gestureFocal;
};
