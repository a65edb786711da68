#pragma once

#include "AvatarCropViewModel.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The picture under the crop square as the model frames it, drawn from the very image that "Done"
// renders, so what the user framed is what is written.
class AvatarCropPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AvatarCropViewModel *model READ model WRITE setModel NOTIFY modelChanged)

public:
    explicit AvatarCropPicture(QQuickItem *parent = nullptr);

    AvatarCropViewModel *model() const { return _model; }
    void setModel(AvatarCropViewModel *model);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void modelChanged();

private:
    QPointer<AvatarCropViewModel> _model;
};
