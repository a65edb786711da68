#include "FakeMessageMediaSource.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/message/MessageBubbleData.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_MessagePlugin)

namespace {

using Fields = MessageBubbleData::Fields;

LocalReactionSummary reaction(const char *emoji, int count, bool mine)
{
    return LocalReactionSummary({.emoji = QString::fromUtf8(emoji), .count = count, .reactedByMe = mine});
}

// Every kind of bubble, named for the screenshots.
QList<std::pair<QString, MessageBubbleData>> gallery()
{
    const auto all = MessageBubbleGesture::Tap | MessageBubbleGesture::LongPress | MessageBubbleGesture::ReactionTap
                     | MessageBubbleGesture::AddReaction | MessageBubbleGesture::ReplyTap
                     | MessageBubbleGesture::MediaTap | MessageBubbleGesture::SenderTap;
    return {
        {QStringLiteral("text-incoming"), MessageBubbleData(Fields{.text = QStringLiteral("Hello! How are you?"),
                                                                   .timeLabel = QStringLiteral("09:05")})},
        {QStringLiteral("text-outgoing-read"),
         MessageBubbleData(Fields{.text = QStringLiteral("Fine, thanks. The report is ready and I sent it over."),
                                  .timeLabel = QStringLiteral("09:06"),
                                  .isOutgoing = true,
                                  .isEdited = true,
                                  .editedLabel = QStringLiteral("edited"),
                                  .isReadByPeer = true})},
        {QStringLiteral("pending"), MessageBubbleData(Fields{.text = QStringLiteral("On my way"),
                                                             .timeLabel = QStringLiteral("09:07"),
                                                             .isOutgoing = true,
                                                             .isReadByPeer = true,
                                                             .isPending = true})},
        {QStringLiteral("failed"), MessageBubbleData(Fields{.text = QStringLiteral("Could not send"),
                                                            .timeLabel = QStringLiteral("09:08"),
                                                            .isOutgoing = true,
                                                            .isFailed = true})},
        {QStringLiteral("group-reply-reactions"),
         MessageBubbleData(Fields{.text = QStringLiteral("Agreed, let's meet at noon."),
                                  .timeLabel = QStringLiteral("10:15"),
                                  .replyPreview = MessageReplyPreviewData({.authorLabel = QStringLiteral("Me"),
                                                                           .excerpt = QStringLiteral("Lunch today?"),
                                                                           .isOwn = true}),
                                  .senderName = QStringLiteral("Anna Petrova"),
                                  .isGroup = true,
                                  .senderHasPrivateNote = true,
                                  .reactions = {reaction("👍", 2, true), reaction("🔥", 1, false)},
                                  .gestures = all})},
        {QStringLiteral("forwarded"),
         MessageBubbleData(Fields{.text = QStringLiteral("Release notes are out."),
                                  .timeLabel = QStringLiteral("11:00"),
                                  .isHighlighted = true,
                                  .forwardHeader = MessageForwardHeaderData({.authorLabel = QStringLiteral("Boris"),
                                                                             .prefix = QStringLiteral("Forwarded from"),
                                                                             .sourceName = QStringLiteral("Team news"),
                                                                             .sourceAvatarKind = 2,
                                                                             .authorTappable = true,
                                                                             .sourceTappable = true})})},
        {QStringLiteral("image-media-only"), MessageBubbleData(Fields{.timeLabel = QStringLiteral("12:00"),
                                                                      .isOutgoing = true,
                                                                      .isImage = true,
                                                                      .mediaRef = QStringLiteral("img"),
                                                                      .autoDownloadPhotos = true})},
        {QStringLiteral("image-caption"), MessageBubbleData(Fields{.text = QStringLiteral("Our new office"),
                                                                   .timeLabel = QStringLiteral("12:01"),
                                                                   .isImage = true,
                                                                   .mediaRef = QStringLiteral("img"),
                                                                   .autoDownloadPhotos = true})},
        {QStringLiteral("image-deferred"), MessageBubbleData(Fields{.timeLabel = QStringLiteral("12:02"),
                                                                    .isImage = true,
                                                                    .mediaRef = QStringLiteral("img-remote")})},
        {QStringLiteral("video"), MessageBubbleData(Fields{.text = QStringLiteral("clip.mp4"),
                                                           .timeLabel = QStringLiteral("12:03"),
                                                           .isVideo = true,
                                                           .mediaRef = QStringLiteral("vid")})},
        {QStringLiteral("voice"), MessageBubbleData(Fields{.text = QStringLiteral("ignored"),
                                                           .timeLabel = QStringLiteral("12:04"),
                                                           .isOutgoing = true,
                                                           .isVoice = true,
                                                           .mediaRef = QStringLiteral("voice")})},
        {QStringLiteral("file"), MessageBubbleData(Fields{.text = QStringLiteral("Invoice.pdf"),
                                                          .timeLabel = QStringLiteral("12:05"),
                                                          .isFile = true,
                                                          .mediaRef = QStringLiteral("file"),
                                                          .attachmentRef = QStringLiteral("file")})},
        {QStringLiteral("link-service"),
         MessageBubbleData(Fields{.text = QStringLiteral("Watch this https://www.youtube.com/watch?v=dQw4w9WgXcQ"),
                                  .timeLabel = QStringLiteral("12:06"),
                                  .linkPreviewsEnabled = true})},
        {QStringLiteral("link-stored"),
         MessageBubbleData(Fields{.text = QStringLiteral("https://example.org/article"),
                                  .timeLabel = QStringLiteral("12:07"),
                                  .isOutgoing = true,
                                  .linkPreviewUrl = QStringLiteral("https://example.org/article"),
                                  .linkPreviewTitle = QStringLiteral("A long article about messaging"),
                                  .linkPreviewDescription = QStringLiteral("What makes a chat app feel fast."),
                                  .linkPreviewSiteName = QStringLiteral("Example"),
                                  .linkPreviewImageRef = QStringLiteral("img"),
                                  .linkPreviewsEnabled = true})},
        {QStringLiteral("link-audio"), MessageBubbleData(Fields{.text = QStringLiteral("https://example.org/song.mp3"),
                                                                .timeLabel = QStringLiteral("12:08"),
                                                                .linkPreviewsEnabled = true})},
    };
}

} // namespace

class TestMessageViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(QColor(0x42, 0x85, 0xF4));
        _imagePath = _dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(image.save(_imagePath));
        _source.files.insert(QStringLiteral("img"), _imagePath);
        _source.entries.insert(QStringLiteral("file"), LocalMediaEntry({.mediaRef = QStringLiteral("file"),
                                                                        .mimeType = QStringLiteral("application/pdf"),
                                                                        .fileSize = 2048,
                                                                        .fileName = QStringLiteral("Invoice.pdf")}));
    }
    void init() { QmlTestSupport::failOnAnyWarning(); }

    void everyBubbleLoadsWithoutWarnings_data()
    {
        QTest::addColumn<MessageBubbleData>("bubble");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            for (const auto &[name, bubble] : gallery()) {
                QTest::newRow(qPrintable(name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))))
                    << bubble << dark;
            }
        }
    }
    void everyBubbleLoadsWithoutWarnings()
    {
        QFETCH(MessageBubbleData, bubble);
        QFETCH(bool, dark);
        QQuickWindow window;
        window.resize(420, 480);
        window.setColor(dark ? QColor(0x0E1621) : QColor(0xD1E8D5));
        QQmlEngine engine;
        auto item = create(engine, bubble, dark);
        QVERIFY(item);
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(150); // the previews' loads and the size animation end
        QVERIFY(item->height() > 20);
        QmlTestSupport::saveScreenshot(&window, QStringLiteral("bubble-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void inertGesturesEmitNothing()
    {
        QQmlEngine engine;
        auto item = create(engine, MessageBubbleData(Fields{.text = QStringLiteral("x"),
                                                            .reactions = {reaction("👍", 1, false)}}),
                           false);
        QVERIFY(item);
        QVariant result;
        QVERIFY(QMetaObject::invokeMethod(item.get(), "has", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, int(MessageBubbleGesture::ReactionTap))));
        QCOMPARE(result.toBool(), false);
    }

private:
    std::unique_ptr<QQuickItem> create(QQmlEngine &engine, const MessageBubbleData &bubble, bool dark)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Talvo.Message\n"
                          "MessageBubble { viewWidth: 420; style: MessageStyle { isDark: " +
                              QByteArray(dark ? "true" : "false") + " } }",
                          QUrl(QStringLiteral("qrc:/test/Bubble.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("bubble"), QVariant::fromValue(bubble)},
             {QStringLiteral("mediaSource"), QVariant::fromValue<QObject *>(&_source)}}));
        if (!object) {
            qWarning().noquote() << component.errorString();
            return {};
        }
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(object.release()));
    }

    QTemporaryDir _dir;
    QString _imagePath;
    FakeMessageMediaSource _source;
};

TALVO_TEST_MAIN(TestMessageViews)
#include "tst_messageviews.moc"
