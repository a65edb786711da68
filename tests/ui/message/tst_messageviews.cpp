#include "BubbleGallery.h"
#include "FakeMessageMediaSource.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/message/LinkPictureProvider.h"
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
using BubbleGallery::reaction;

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
            for (const auto &[name, bubble] : BubbleGallery::bubbles()) {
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
        LinkPictureProvider::install(engine, [](QUrl, QSize) -> QCoro::Task<std::optional<QImage>> {
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(QColor(0xFF, 0xA0, 0x40));
            co_return picture;
        });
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
