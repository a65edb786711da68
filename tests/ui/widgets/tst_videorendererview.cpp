/*
 * Checks how VideoRenderer hands frames to its attached sinks, and how VideoRendererView attaches
 * its own sink to whichever renderer it is given. A test passes fed.stream to setSource() before
 * it calls deliver(), and requires the delivery to succeed before it looks at a sink. Frames are
 * recognised by their size alone. The lifetime tests destroy a sink, a view or a renderer while
 * the others live on, since none of them owns the rest.
 */
#include "calls/rtc/VideoRenderer.h"
#include "support/FedVideoStream.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/widgets/VideoRendererView.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>

namespace {

QVideoFrame frameOfSize(int width, int height)
{
    return FedVideoStream::frame(QSize(width, height));
}

} // namespace

class TestVideoRendererView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QmlTestSupport::failOnAnyWarning(); }

    void everySinkGetsTheFrames()
    {
        VideoRenderer renderer;
        FedVideoStream fed;
        renderer.setSource(fed.stream);
        QVideoSink tab;
        QVideoSink page;
        renderer.setVideoSink(&tab);
        renderer.addSink(&page);
        // Adding the same sink twice must leave one entry. The sink given to setVideoSink() is in
        // the same list, so the count is 2: tab and page.
        renderer.addSink(&page);
        QCOMPARE(renderer.sinks().size(), 2);
        QVERIFY(fed.deliver(renderer, frameOfSize(64, 48)));
        QCOMPARE(tab.videoFrame().size(), QSize(64, 48));
        QCOMPARE(page.videoFrame().size(), QSize(64, 48));
    }

    void aNewSinkGetsTheLastFrameAtOnce()
    {
        VideoRenderer renderer;
        FedVideoStream fed;
        renderer.setSource(fed.stream);
        QVERIFY(fed.deliver(renderer, frameOfSize(32, 24)));
        QVideoSink late;
        // The renderer keeps the last frame and hands it over on attachment, so a sink that joins
        // between two frames need not wait for the next.
        renderer.addSink(&late);
        QCOMPARE(late.videoFrame().size(), QSize(32, 24));
    }

    void losingTheSourceBlanksEverySink()
    {
        VideoRenderer renderer;
        FedVideoStream fed;
        renderer.setSource(fed.stream);
        QVideoSink sink;
        renderer.addSink(&sink);
        QVERIFY(fed.deliver(renderer, frameOfSize(32, 24)));
        // Losing the source does two things: attached sinks receive an invalid frame, and the kept
        // frame is forgotten, so a sink added later does not get the old 32 by 24 picture.
        renderer.setSource(nullptr);
        QVERIFY(!sink.videoFrame().isValid());
        QVideoSink late;
        renderer.addSink(&late);
        QVERIFY(!late.videoFrame().isValid());
    }

    void aDestroyedSinkDropsOut()
    {
        VideoRenderer renderer;
        FedVideoStream fed;
        renderer.setSource(fed.stream);
        {
            // The inner scope destroys the sink while it is still registered. Had its entry
            // stayed, the delivery below would write through a dangling pointer.
            QVideoSink gone;
            renderer.addSink(&gone);
        }
        QVERIFY(renderer.sinks().isEmpty());
        QVERIFY(fed.deliver(renderer, frameOfSize(8, 8)));
    }

    void theViewAttachesAndDetachesItsSink()
    {
        VideoRenderer first;
        VideoRenderer second;
        // A sink that the view knows nothing about. It must stay in the first renderer throughout,
        // which shows that the view removes its own sink and no other.
        QVideoSink other;
        first.addSink(&other);
        QVideoSink sink;
        auto view = std::make_unique<VideoRendererView>();
        // A sink alone attaches to nothing; the view registers it once it has a renderer too.
        view->setVideoSink(&sink);
        QVERIFY(first.sinks() == QList<QVideoSink *>{&other});
        view->setRenderer(&first);
        QVERIFY(first.sinks().contains(&sink));
        view->setRenderer(&second);
        QVERIFY(first.sinks() == QList<QVideoSink *>{&other});
        QVERIFY(second.sinks().contains(&sink));
        QVideoSink replacement;
        // Swapping the sink replaces the entry in the current renderer, so the old sink gets no
        // more frames from it.
        view->setVideoSink(&replacement);
        QVERIFY(second.sinks() == QList<QVideoSink *>{&replacement});
        // Destroying the view detaches its sink, although the sink itself lives on.
        view.reset();
        QVERIFY(second.sinks().isEmpty());
        QVERIFY(first.sinks() == QList<QVideoSink *>{&other});
    }

    void theViewFollowsTheSource()
    {
        VideoRenderer renderer;
        VideoRendererView view;
        // The spy is in place before the renderer is attached. The total of 1 once the source
        // arrives means that attaching a renderer without a source told no change.
        QSignalSpy changes(&view, &VideoRendererView::hasSourceChanged);
        view.setRenderer(&renderer);
        QVERIFY(!view.hasSource());
        FedVideoStream fed;
        renderer.setSource(fed.stream);
        QVERIFY(view.hasSource());
        QCOMPARE(changes.size(), 1);
        QObject notARenderer;
        // Any QObject may be passed, but one that is not a VideoRenderer counts as none. The view
        // thereby loses its source, which is the second change.
        view.setRenderer(&notARenderer);
        QCOMPARE(view.renderer(), nullptr);
        QCOMPARE(changes.size(), 2);
    }

    void aRendererGoneLeavesTheViewEmpty()
    {
        auto renderer = std::make_unique<VideoRenderer>();
        VideoRendererView view;
        view.setRenderer(renderer.get());
        // The view holds the renderer without owning it, and must read null afterwards instead of
        // a stale pointer.
        renderer.reset();
        QCOMPARE(view.renderer(), nullptr);
        QVERIFY(!view.hasSource());
    }

    void loadsInsideAVideoOutput()
    {
        // The context property does not take ownership, so the renderer is declared first and
        // outlives both the engine and the output.
        VideoRenderer renderer;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("testRenderer"), &renderer);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtMultimedia\nimport Talvo.Widgets\n"
                          "VideoOutput { id: out; width: 40; height: 30\n"
                          "  VideoRendererView { objectName: 'view'; renderer: testRenderer; videoSink: out.videoSink } }",
                          QUrl(QStringLiteral("qrc:/test/View.qml")));
        std::unique_ptr<QObject> output(component.create());
        QVERIFY2(output, qPrintable(component.errorString()));
        QCOMPARE(renderer.sinks().size(), 1);
        // The sink belongs to the VideoOutput, so view and sink go together here. Whichever goes
        // first, the renderer must end up with no sinks.
        output.reset();
        QVERIFY(renderer.sinks().isEmpty());
    }
};

TALVO_TEST_MAIN(TestVideoRendererView)
#include "tst_videorendererview.moc"
