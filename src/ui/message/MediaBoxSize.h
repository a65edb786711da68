#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The preview box of a media source size, for QML: MediaLayout's rule as bindable properties.
class MediaBoxSize : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double sourceWidth MEMBER _sourceWidth NOTIFY changed)
    Q_PROPERTY(double sourceHeight MEMBER _sourceHeight NOTIFY changed)
    Q_PROPERTY(double maxWidth MEMBER _maxWidth NOTIFY changed)
    Q_PROPERTY(double width READ width NOTIFY changed)
    Q_PROPERTY(double height READ height NOTIFY changed)

public:
    using QObject::QObject;

    double width() const;
    double height() const;

Q_SIGNALS:
    void changed();

private:
    double _sourceWidth = 16;
    double _sourceHeight = 9;
    double _maxWidth = 260;
};
