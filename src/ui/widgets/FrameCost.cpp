/*
 * Finds out whether frames are drawn by the processor and tells QML through one shared object.
 * watch waits for the window's scene graph, reads the graphics interface and the OpenGL renderer
 * name on the render thread, and queues the verdict to the object's own thread, where
 * setDrawnOnCpu stores it and signals a change.
 */
#include "ui/widgets/FrameCost.h"

#include <QJSEngine>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

FrameCost &FrameCost::instance()
{
    static FrameCost cost;
    return cost;
}

FrameCost *FrameCost::create(QQmlEngine *, QJSEngine *)
{
    // Keeps the QML engine from deleting a static object that it did not allocate.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

bool FrameCost::drawnOnCpu(QSGRendererInterface::GraphicsApi api, const QByteArray &glRenderer)
{
    if (api == QSGRendererInterface::Software) {
        return true;
    }
    if (api != QSGRendererInterface::OpenGL) {
        return false;
    }
    // Lower case lets one spelling match any capitals. An empty name matches nothing and counts as
    // not drawn by the processor.
    const QByteArray renderer = glRenderer.toLower();
    return renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast") ||
           renderer.contains("software rasterizer");
}

void FrameCost::setDrawnOnCpu(bool drawnOnCpu)
{
    if (_drawnOnCpu != drawnOnCpu) {
        _drawnOnCpu = drawnOnCpu;
        Q_EMIT drawnOnCpuChanged();
    }
}

void FrameCost::watch(QQuickWindow *window)
{
    if (!window) {
        return;
    }
    // On the render thread, with the window's context current; the one instance outlives it.
    connect(
        window, &QQuickWindow::sceneGraphInitialized, window,
        [this, window] {
            const QSGRendererInterface::GraphicsApi api = window->rendererInterface()->graphicsApi();
            QByteArray renderer;
            if (QOpenGLContext *context = QOpenGLContext::currentContext(); context && api == QSGRendererInterface::OpenGL) {
                renderer = QByteArray(reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER)));
            }
            const bool onCpu = drawnOnCpu(api, renderer);
            // Queued because the property and its signal belong to the object's thread, not the
            // render thread.
            QMetaObject::invokeMethod(this, [this, onCpu] { setDrawnOnCpu(onCpu); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}
