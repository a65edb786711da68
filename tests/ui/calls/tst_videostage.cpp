/*
 * Checks the stage of a video call in three parts. Tables call the layout functions directly for
 * which stream goes where, where the preview may lie and which calls have a stage key. The view
 * model is then fed a series of call sessions, without a chat service, to see when the swap and
 * the dragged offset are kept or dropped. One test loads the real QML stage with the multimedia
 * module hidden and looks for the placeholder.
 */
#include "support/HiddenQmlModule.h"
#include "support/TestRegistry.h"
#include "ui/calls/VideoStageLayout.h"
#include "ui/calls/VideoStageViewModel.h"
#include "ui/l10n/AppLocalizations.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using VideoStageLayout::Stream;
using VideoStageLayout::Streams;

// Both types are used as table columns, which Qt Test stores as QVariant and so needs as
// metatypes.
Q_DECLARE_METATYPE(Streams)
Q_DECLARE_METATYPE(std::optional<QPointF>)

namespace {

// Fills only the three fields the tests vary; the rest of the session keeps its defaults.
ActiveCallSession stageSession(const QString &callId, CallMediaType media, ActiveCallState state)
{
    ActiveCallSession call;
    call.callId = callId;
    call.mediaType = media;
    call.state = state;
    return call;
}

} // namespace

// Where the streams and the preview of a video call go, and how long the user's choices last.
class TestVideoStage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without the multimedia module the stage says the video cannot show, in place of its streams.
    void withoutTheMultimediaModuleTheStageSaysItsVideoCannotShow()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Has to be in place before the component is compiled, because that is when the engine
        // resolves imports. It stays in force until the end of the test.
        const HiddenQmlModule missing(engine, QStringLiteral("QtMultimedia"));
        // Registered before the warning can appear. Qt Test also fails the test if the message
        // does not come, so this line checks that the missing view is reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^view unavailable .*StageVideo.*QtMultimedia")));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Talvo.Calls\n"
                          "VideoStage { width: 320; height: 240 }",
                          QUrl(QStringLiteral("qrc:/test/Stage.qml")));
        // Declared before the stage, so it is destroyed after it and the QML bindings do not
        // outlive their model.
        VideoStageViewModel model;
        std::unique_ptr<QObject> stage(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}}));
        QVERIFY2(stage, qPrintable(component.errorString()));
        auto *placeholder = stage->findChild<QQuickItem *>(QStringLiteral("stagePlaceholder"));
        QVERIFY(placeholder && placeholder->isVisible());
        const QList<QQuickItem *> texts = placeholder->findChildren<QQuickItem *>();
        // Items without a text property yield an empty string here and simply do not match.
        QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](const QQuickItem *text) {
            return text->property("text").toString() == AppLocalizations::instance().viewUnavailable();
        }));
        // The video items must not exist at all; hiding them would not be enough, as their type
        // comes from the missing module.
        QVERIFY(!stage->findChild<QObject *>(QStringLiteral("stageMainVideo")));
        QVERIFY(!stage->findChild<QObject *>(QStringLiteral("stagePreviewVideo")));
    }

    // A Streams value names the main stream and whether it is mirrored, then the same for the
    // preview. Remote video counts only when it is both sent and has a renderer. The own picture
    // is mirrored wherever it is shown, the remote one is not.
    void choosesTheStreams_data()
    {
        QTest::addColumn<bool>("remoteVideo");
        QTest::addColumn<bool>("remoteRenderer");
        QTest::addColumn<bool>("localRenderer");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<Streams>("streams");
        QTest::newRow("both") << true << true << true << false << Streams{Stream::remote, false, Stream::local, true};
        QTest::newRow("both, swapped") << true << true << true << true << Streams{Stream::local, true, Stream::remote, false};
        QTest::newRow("remote video stopped: own mirrored, no preview")
            << false << true << true << false << Streams{Stream::local, true, Stream::none, false};
        QTest::newRow("a swap counts only while both exist")
            << false << true << true << true << Streams{Stream::local, true, Stream::none, false};
        QTest::newRow("remote video without its renderer")
            << true << false << true << false << Streams{Stream::local, true, Stream::none, false};
        // The swap is set here too and has no effect, since there is no own picture to trade
        // places with.
        QTest::newRow("remote only") << true << true << false << true << Streams{Stream::remote, false, Stream::none, false};
        // With nothing to show the main place still has its mirror flag set: it is off only for
        // the remote stream.
        QTest::newRow("nothing") << false << false << false << false << Streams{Stream::none, true, Stream::none, false};
    }
    void choosesTheStreams()
    {
        QFETCH(bool, remoteVideo);
        QFETCH(bool, remoteRenderer);
        QFETCH(bool, localRenderer);
        QFETCH(bool, swapped);
        QFETCH(Streams, streams);
        QCOMPARE(VideoStageLayout::choose(remoteVideo, remoteRenderer, localRenderer, swapped), streams);
    }

    // On each axis the offset is kept between 12 and the stage size less 122 across or 172 down. A
    // 300x400 stage so allows up to (178, 228), which is also the corner used when nothing is
    // stored.
    void placesThePreview_data()
    {
        QTest::addColumn<QSizeF>("stage");
        QTest::addColumn<std::optional<QPointF>>("stored");
        QTest::addColumn<QPointF>("shown");
        QTest::newRow("default corner") << QSizeF(300, 400) << std::optional<QPointF>() << QPointF(178, 228);
        QTest::newRow("stored") << QSizeF(300, 400) << std::optional(QPointF(40, 50)) << QPointF(40, 50);
        QTest::newRow("past the top left") << QSizeF(300, 400) << std::optional(QPointF(-30, 5)) << QPointF(12, 12);
        QTest::newRow("past the bottom right")
            << QSizeF(300, 400) << std::optional(QPointF(500, 500)) << QPointF(178, 228);
        // The stored corner of the 300x400 stage is outside the new range: 200 - 122 = 78 and 300
        // - 172 = 128.
        QTest::newRow("a shrunk window moves it back inside")
            << QSizeF(200, 300) << std::optional(QPointF(178, 228)) << QPointF(78, 128);
        // Here the upper limit falls below the lower one, 130 - 122 = 8 across and 180 - 172 = 8
        // down, and the lower limit of 12 wins.
        QTest::newRow("a 130x180 stage pins it at 12") << QSizeF(130, 180) << std::optional<QPointF>() << QPointF(12, 12);
        // 134 - 122 and 184 - 172 both give 12, so the range is a single point and the stored 40
        // is pulled back to it.
        QTest::newRow("exactly room for it") << QSizeF(134, 184) << std::optional(QPointF(40, 40)) << QPointF(12, 12);
        // The axes are limited separately: the width pins x at 12 while y keeps its stored 100.
        QTest::newRow("narrow only") << QSizeF(100, 400) << std::optional(QPointF(60, 100)) << QPointF(12, 100);
    }
    void placesThePreview()
    {
        QFETCH(QSizeF, stage);
        QFETCH(std::optional<QPointF>, stored);
        QFETCH(QPointF, shown);
        QCOMPARE(VideoStageLayout::shown(stored, stage), shown);
    }

    // A drag starts from the shown place, so with nothing stored it starts from the default
    // corner: 178 - 100 = 78 and 228 - 50 = 178. The result is limited like a shown offset, and 40
    // + 900 ends at 228.
    void dragsThePreview_data()
    {
        QTest::addColumn<std::optional<QPointF>>("stored");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QPointF>("result");
        QTest::newRow("from the default corner") << std::optional<QPointF>() << QPointF(-100, -50) << QPointF(78, 178);
        QTest::newRow("past the left edge") << std::optional(QPointF(40, 40)) << QPointF(-500, 0) << QPointF(12, 40);
        QTest::newRow("past the bottom edge") << std::optional(QPointF(40, 40)) << QPointF(0, 900) << QPointF(40, 228);
    }
    void dragsThePreview()
    {
        QFETCH(std::optional<QPointF>, stored);
        QFETCH(QPointF, delta);
        QFETCH(QPointF, result);
        QCOMPARE(VideoStageLayout::dragged(stored, delta, QSizeF(300, 400)), result);
    }

    // On a stage too small for the preview, a drag from (12, 12) by (30, 40) must end where it
    // began.
    void pinnedAxesDoNotMove()
    {
        const QPointF moved = VideoStageLayout::dragged(std::nullopt, QPointF(30, 40), QSizeF(130, 180));
        QCOMPARE(moved, QPointF(12, 12));
    }

    // The key is the call id, and it exists only for a video call that has not ended, been
    // rejected or been missed. The enums travel as ints and are cast back in the test.
    void keysOnlyAVideoCallThatIsNotOver_data()
    {
        QTest::addColumn<int>("media");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("keyed");
        QTest::newRow("video outgoing") << int(CallMediaType::video) << int(ActiveCallState::outgoing) << true;
        QTest::newRow("video active") << int(CallMediaType::video) << int(ActiveCallState::active) << true;
        QTest::newRow("video ended") << int(CallMediaType::video) << int(ActiveCallState::ended) << false;
        QTest::newRow("video rejected") << int(CallMediaType::video) << int(ActiveCallState::rejected) << false;
        QTest::newRow("video missed") << int(CallMediaType::video) << int(ActiveCallState::missed) << false;
        QTest::newRow("voice active") << int(CallMediaType::voice) << int(ActiveCallState::active) << false;
        QTest::newRow("remote desktop") << int(CallMediaType::remoteDesktop) << int(ActiveCallState::active) << false;
    }
    void keysOnlyAVideoCallThatIsNotOver()
    {
        QFETCH(int, media);
        QFETCH(int, state);
        QFETCH(bool, keyed);
        const auto call = stageSession(QStringLiteral("c1"), CallMediaType(media), ActiveCallState(state));
        QCOMPARE(VideoStageLayout::keyFor(call), keyed ? std::optional(QStringLiteral("c1")) : std::nullopt);
        // No call at all gives no key either.
        QCOMPARE(VideoStageLayout::keyFor(std::nullopt), std::nullopt);
    }

    // The swap and the offset belong to the stage key, so they survive a change of state within
    // one call and are dropped when the key changes or goes away.
    void theChoicesLastForOneVideoCall()
    {
        VideoStageViewModel stage;
        QSignalSpy changes(&stage, &VideoStageViewModel::changed);
        // The chat service is null throughout, as these choices depend only on the session.
        stage.update(nullptr, stageSession(QStringLiteral("c1"), CallMediaType::video, ActiveCallState::ringing));
        stage.toggle();
        // Nothing is stored yet, so the drag starts from (178, 228) on this 300x400 stage and
        // stores (128, 168).
        stage.drag(-50, -60, 300, 400);
        QVERIFY(stage.swapped());
        QCOMPARE(stage.storedOffset(), QPointF(128, 168));
        // At least one signal for each of the three calls above; more are allowed.
        QVERIFY(changes.size() >= 3);

        // The same call, further on: kept.
        stage.update(nullptr, stageSession(QStringLiteral("c1"), CallMediaType::video, ActiveCallState::active));
        QVERIFY(stage.swapped());
        QVERIFY(stage.offsetStored());

        // Another video call starts afresh.
        stage.update(nullptr, stageSession(QStringLiteral("c2"), CallMediaType::video, ActiveCallState::outgoing));
        QVERIFY(!stage.swapped());
        QVERIFY(!stage.offsetStored());

        // Swapped again so that the next update has something to drop. The id stays "c2", and it
        // is the ended state alone that takes the key away.
        stage.toggle();
        stage.update(nullptr, stageSession(QStringLiteral("c2"), CallMediaType::video, ActiveCallState::ended));
        QVERIFY(!stage.swapped());
        QCOMPARE(stage.key(), std::nullopt);
    }

    // The session is an active video call, but without a service there are no renderers, so the
    // stage falls back to its placeholder text.
    void withoutAChatServiceTheStageIsEmpty()
    {
        VideoStageViewModel stage;
        stage.update(nullptr, stageSession(QStringLiteral("c1"), CallMediaType::video, ActiveCallState::active));
        QCOMPARE(stage.mainRenderer(), nullptr);
        QVERIFY(!stage.previewShown());
        QVERIFY(!stage.placeholderText().isEmpty());
        // The first argument says whether the offset counts. When false, the point is ignored and
        // the default corner is used; when true, (-5, 60) is limited to (12, 60).
        QCOMPARE(stage.shownOffset(false, QPointF(), 300, 400), QPointF(178, 228));
        QCOMPARE(stage.shownOffset(true, QPointF(-5, 60), 300, 400), QPointF(12, 60));
    }
};

TALVO_TEST_MAIN(TestVideoStage)
#include "tst_videostage.moc"
