#pragma once

#include <QByteArray>
#include <QObject>
#include <QSGRendererInterface>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QQuickWindow;

// Whether the window's frames are drawn by the processor: the software back end, or OpenGL through
// a software rasteriser (Mesa's llvmpipe on a machine without a graphics driver). There every frame
// of an animation costs a good part of a core, and the whole window's at that for OpenGL: a view
// that only has to show that something goes on moves in a few steps a second rather than smoothly.
//
// One process-wide instance, on the interface thread; false until the window's first frame says.
class FrameCost final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool drawnOnCpu READ drawnOnCpu NOTIFY drawnOnCpuChanged)

public:
    static FrameCost &instance();
    static FrameCost *create(QQmlEngine *, QJSEngine *);

    // Learns it from the window once its scene graph is up.
    void watch(QQuickWindow *window);
    bool drawnOnCpu() const { return _drawnOnCpu; }
    void setDrawnOnCpu(bool drawnOnCpu);

    // The graphics interface in use and, for OpenGL, the driver's GL_RENDERER string.
    static bool drawnOnCpu(QSGRendererInterface::GraphicsApi api, const QByteArray &glRenderer);

Q_SIGNALS:
    void drawnOnCpuChanged();

private:
    FrameCost() = default;

    bool _drawnOnCpu = false;
};
