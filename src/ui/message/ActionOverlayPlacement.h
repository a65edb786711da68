/*
 * Lets QML write plain numbers and read back positions worked out from them. Each getter builds a
 * fresh layout from the members, so nothing is cached and the inputs may be set in any order. One
 * signal serves inputs and results alike, which makes a change of one input refresh every bound
 * result.
 */
#pragma once

#include "ui/message/ActionOverlayLayout.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// ActionOverlayLayout as bindable properties for the overlay's QML.
class ActionOverlayPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double windowWidth MEMBER _windowWidth NOTIFY changed)
    Q_PROPERTY(double windowHeight MEMBER _windowHeight NOTIFY changed)
    Q_PROPERTY(double topInset MEMBER _topInset NOTIFY changed)
    Q_PROPERTY(double bottomInset MEMBER _bottomInset NOTIFY changed)
    Q_PROPERTY(int actionCount MEMBER _actionCount NOTIFY changed)
    // The bubble copy's natural size.
    Q_PROPERTY(double bubbleWidth MEMBER _bubbleWidth NOTIFY changed)
    Q_PROPERTY(double bubbleHeight MEMBER _bubbleHeight NOTIFY changed)

    Q_PROPERTY(double reactionBarTop READ reactionBarTop NOTIFY changed)
    Q_PROPERTY(double menuBottomMargin READ menuBottomMargin NOTIFY changed)
    Q_PROPERTY(double previewTop READ previewTop NOTIFY changed)
    Q_PROPERTY(double previewHeight READ previewHeight NOTIFY changed)
    Q_PROPERTY(double bubbleScale READ bubbleScale NOTIFY changed)

public:
    using QObject::QObject;

    double reactionBarTop() const { return layout().reactionBarTop(); }
    double menuBottomMargin() const { return layout().menuBottomMargin(); }
    double previewTop() const { return layout().previewArea().top(); }
    double previewHeight() const { return layout().previewArea().height(); }
    double bubbleScale() const { return layout().bubbleScale({_bubbleWidth, _bubbleHeight}); }

Q_SIGNALS:
    // The generated setters of the MEMBER properties emit this, and only when the written value
    // differs from the stored one.
    void changed();

private:
    ActionOverlayLayout layout() const
    {
        return ActionOverlayLayout({_windowWidth, _windowHeight}, {_topInset, _bottomInset}, _actionCount);
    }

    // Until QML writes the inputs they are all 0, which gives previewHeight 0 and bubbleScale 1.
    double _windowWidth = 0;
    double _windowHeight = 0;
    double _topInset = 0;
    double _bottomInset = 0;
    int _actionCount = 0;
    double _bubbleWidth = 0;
    double _bubbleHeight = 0;
};
