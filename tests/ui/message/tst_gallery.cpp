/*
 * Renders a page of avatars and message bubbles in light and dark, English and Russian, and saves
 * a screenshot of each combination. The photo and the media source are prepared once and shared by
 * the rows, while each row builds its own QML engine, page and window. No pixels are compared
 * here: a row checks that the page loads, raises no warning and grows to a plausible height. Link
 * pictures are painted in memory, and the engine's own network access goes to a refusing factory.
 */
#include "BubbleGallery.h"
#include "FakeMessageMediaSource.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/message/LinkPictureProvider.h"
#include "ui/widgets/RefusingNetworkAccess.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every avatar kind and every bubble on the conversation background, one page per theme and language.
const QByteArray page = R"(
import QtQuick
import Talvo.Widgets
import Talvo.Message

ChatBackground {
    id: page
    property var bubbles: []
    property MessageMediaSource source: null
    property string avatarPath
    property bool dark: false
    property bool russian: false
    isDark: dark
    width: 440
    height: column.implicitHeight + 16

    MessageStyle { id: look; isDark: page.dark }
    MessageTexts { id: words; russian: page.russian }

    Column {
        id: column
        y: 8
        width: parent.width
        spacing: 6

        Row {
            x: 12
            spacing: 14
            AppAvatar { name: "anna"; isOnline: true; backgroundColor: look.background }
            AppAvatar { name: "Team"; kind: AppAvatarKind.Group; hasPrivateNote: true }
            AppAvatar { name: "News"; kind: AppAvatarKind.Channel }
            AppAvatar { name: "Saved"; kind: AppAvatarKind.SavedMessages }
            AppAvatar { name: "Bot"; kind: AppAvatarKind.Bot; radius: 18; hasPrivateNote: true }
            AppAvatar { name: "Photo"; imagePath: page.avatarPath }
            AppAvatar { name: "   "; radius: 14 }
        }

        Repeater {
            model: page.bubbles
            MessageBubble {
                required property var modelData
                viewWidth: page.width
                bubble: modelData
                mediaSource: page.source
                style: look
                texts: words
            }
        }
    }
}
)";

} // namespace

class TestGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Quick Controls takes its style only before the first controls are loaded, so this
        // comes ahead of any engine.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(0x42, 0x85, 0xF4));
        _photo = _dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(photo.save(_photo));
        // The keys are media references: a bubble gets this photo or the entry below only if it
        // carries the same one.
        _source.files.insert(QStringLiteral("img"), _photo);
        // Without a local path, the entry describes a file that is known but not yet downloaded.
        _source.entries.insert(QStringLiteral("file"), LocalMediaEntry({.mediaRef = QStringLiteral("file"),
                                                                        .mimeType = QStringLiteral("application/pdf"),
                                                                        .fileSize = 2048,
                                                                        .fileName = QStringLiteral("Invoice.pdf")}));
    }
    // Qt Test calls init() before each data row, so each of the four combinations is guarded
    // against warnings.
    void init() { QmlTestSupport::failOnAnyWarning(); }

    void everyBubbleOnOnePage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("russian");
        // The row names also end up in the screenshot names, as in "gallery-light-en", so they
        // must stay unique and fit for a file name.
        QTest::newRow("light-en") << false << false;
        QTest::newRow("dark-en") << true << false;
        QTest::newRow("light-ru") << false << true;
        QTest::newRow("dark-ru") << true << true;
    }
    void everyBubbleOnOnePage()
    {
        QFETCH(bool, dark);
        QFETCH(bool, russian);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        RefusingNetworkAccessFactory network;
        engine.setNetworkAccessManagerFactory(&network);
        // Answers any link with the same orange 320 by 240 picture, whatever address or size is
        // asked for, so the cards look alike on each run.
        LinkPictureProvider::install(engine, [](QUrl, QSize) -> QCoro::Task<std::optional<QImage>> {
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(QColor(0xFF, 0xA0, 0x40));
            co_return picture;
        });
        QVariantList bubbles;
        for (const auto &[name, bubble] : BubbleGallery::bubbles()) {
            bubbles.append(QVariant::fromValue(bubble));
        }
        QQmlComponent component(&engine);
        // The address only gives the inline text a base for imports and a name in error messages;
        // nothing is read from it.
        component.setData(page, QUrl(QStringLiteral("qrc:/test/Gallery.qml")));
        // Initial properties are in place before the page's bindings first run, so the bubbles are
        // not first built without a source or in the wrong theme and then changed.
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("bubbles"), bubbles},
             {QStringLiteral("source"), QVariant::fromValue<QObject *>(&_source)},
             {QStringLiteral("avatarPath"), _photo},
             {QStringLiteral("dark"), dark},
             {QStringLiteral("russian"), russian}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(root.get());
        QQuickWindow window;
        // Sets the visual parent only. The item still belongs to root, not to the window.
        item->setParentItem(window.contentItem());
        QTest::qWait(200); // media loads and size animations
        window.resize(int(item->width()), int(item->height()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(200);
        // Positioners settle only in a shown window: fit the window to the settled page.
        window.resize(int(item->width()), int(item->height()));
        // Gives the window time to lay out and draw at its final size before the screenshot is
        // taken.
        QTest::qWait(200);
        // The avatar row and margins alone come nowhere near this height, so a page whose bubbles
        // are missing or collapsed fails here.
        QVERIFY(item->height() > 1500);
        QmlTestSupport::saveScreenshot(&window, QStringLiteral("gallery-") + QString::fromLatin1(QTest::currentDataTag()));
        // Deletes the page while its window still exists. Left to the end of the scope, the window
        // would go first, as it was declared later.
        root.reset();
    }

private:
    // Lives as long as the test object, so the photo stays on disk for all rows.
    QTemporaryDir _dir;
    QString _photo;
    FakeMessageMediaSource _source;
};

TALVO_TEST_MAIN(TestGallery)
#include "tst_gallery.moc"
