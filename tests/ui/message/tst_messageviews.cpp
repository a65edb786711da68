/*
 * Loads the real MessageBubble QML item and checks what it paints, which parts it builds in QML
 * and which signals a click brings. A test fills a Fields value, create() turns it into an item on
 * a fresh engine, and the item is usually put in an exposed window; the BubbleFace layout then
 * says where to click or which pixel to read. The picture file and _source are set up once and
 * shared by the tests, so a test that changes the source's behaviour must put it back. Loading and
 * painting finish later, hence the many QTRY checks.
 */
#include "BubbleGallery.h"
#include "FakeMessageMediaSource.h"
#include "RecordingOpener.h"
#include "support/HiddenQmlModule.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/message/BubbleFace.h"
#include "ui/message/ImageMessagePreviewViewModel.h"
#include "ui/message/LinkPictureProvider.h"
#include "ui/message/LinkPreviewCardViewModel.h"
#include "ui/message/MessageBubbleData.h"
#include "ui/message/WebLinkOpener.h"
#include "ui/widgets/AvatarLook.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

namespace {

using Fields = MessageBubbleData::Fields;
using BubbleGallery::reaction;

// MediaTap is not included. The file card and picture tests, which need it, name it themselves.
const MessageBubbleGestures everyGesture = MessageBubbleGesture::Tap | MessageBubbleGesture::LongPress
                                           | MessageBubbleGesture::ReactionTap | MessageBubbleGesture::AddReaction
                                           | MessageBubbleGesture::SenderTap | MessageBubbleGesture::ReplyTap;

// A group message with a sender name, two reactions and a link card.
MessageBubbleData tappableBubble(MessageBubbleGestures gestures)
{
    // The text and the stored preview carry the same address, so the stored title applies to the
    // card. The gestures come from the caller: the same content then serves as a fully tappable, a
    // selection mode or an inert bubble.
    return MessageBubbleData(Fields{.text = QStringLiteral("https://example.org/page"),
                                    .timeLabel = QStringLiteral("10:15"),
                                    .replyPreview = MessageReplyPreviewData({.authorLabel = QStringLiteral("Oleg"),
                                                                             .excerpt = QStringLiteral("Where are we meeting?")}),
                                    .linkPreviewUrl = QStringLiteral("https://example.org/page"),
                                    .linkPreviewTitle = QStringLiteral("A page"),
                                    .linkPreviewsEnabled = true,
                                    .senderName = QStringLiteral("Anna Petrova"),
                                    .isGroup = true,
                                    .reactions = {reaction("👍", 2, true), reaction("🔥", 1, false)},
                                    .gestures = gestures});
}

// The tappable bubble forwarded from a source whose author and name lead somewhere.
MessageBubbleData forwardedTappableBubble(MessageBubbleGestures gestures)
{
    // The header is added to a copy of the finished fields, and a new bubble is built from them.
    // Everything else therefore stays equal to the plain tappable bubble, including its gestures.
    Fields fields = tappableBubble(gestures).fields();
    fields.forwardHeader = MessageForwardHeaderData({.authorLabel = QStringLiteral("Boris"),
                                                     .prefix = QStringLiteral("Forwarded from"),
                                                     .sourceName = QStringLiteral("Team news"),
                                                     .authorTappable = true,
                                                     .sourceTappable = true});
    return MessageBubbleData(std::move(fields));
}

} // namespace

class TestMessageViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The Controls style must be chosen before the first QML that uses Controls is loaded, so
        // it is set here and not in create().
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // The picture is one flat colour and PNG is lossless, so any pixel read back from the
        // window can be compared exactly. Tests that look for this picture expect the same 0x42,
        // 0x85, 0xF4.
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(QColor(0x42, 0x85, 0xF4));
        _imagePath = _dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(image.save(_imagePath));
        // "img" gets a file on disk, while "file" gets only an entry with a name, type and size.
        // That is why a picture can be shown at once, and the file card still offers a download.
        _source.files.insert(QStringLiteral("img"), _imagePath);
        _source.entries.insert(QStringLiteral("file"), LocalMediaEntry({.mediaRef = QStringLiteral("file"),
                                                                        .mimeType = QStringLiteral("application/pdf"),
                                                                        .fileSize = 2048,
                                                                        .fileName = QStringLiteral("Invoice.pdf")}));
    }
    // This runs before each test row, so a warning from QML fails the row it appears in. A test
    // that expects a warning must announce it with ignoreMessage before it is logged.
    void init() { QmlTestSupport::failOnAnyWarning(); }

    // Without the multimedia module a video bubble still shows, says the video cannot play here,
    // and a tap plays nothing.
    void aVideoBubbleWithoutTheMultimediaModuleSaysItCannotPlay()
    {
        const MessageBubbleData bubble(Fields{.text = QStringLiteral("clip.mp4"), .isVideo = true, .mediaRef = QStringLiteral("vid")});
        QQuickWindow window;
        window.resize(420, 480);
        QQmlEngine engine;
        // The module has to be hidden before create() loads the bubble, because imports are
        // resolved at that point. Being declared after the engine, this object is also destroyed
        // before it.
        const HiddenQmlModule missing(engine, QStringLiteral("QtMultimedia"));
        // Said once in the log, with the reason.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^view unavailable .*MessageVideoOutput.*QtMultimedia")));
        auto item = create(engine, bubble, false);
        QVERIFY(shownIn(window, item.get()));
        QQuickItem *said = nullptr;
        // The notice may appear some time after the window does, so the search is repeated with
        // each try, and the pointer is valid once the check has passed.
        QTRY_VERIFY((said = QmlTestSupport::findItem(&window, QStringLiteral("videoUnavailable"))) && said->isVisible());
        QCOMPARE(said->property("text").toString(),
                 QStringLiteral("This video cannot play here: a part of the program is missing on this computer."));
        QmlTestSupport::saveScreenshot(&window, QStringLiteral("bubble-video-unavailable"));
        // Showing the bubble may already have asked the source for this video, and the list of
        // calls is shared, so the count before the click is the baseline. What matters is that the
        // click adds nothing to it.
        const qsizetype prepared = _source.calls.count(QStringLiteral("video:vid:clip.mp4"));
        QTest::mouseClick(&window, Qt::LeftButton, {}, said->mapToScene(QPointF(said->width() / 2, 4)).toPoint());
        // There is no event to wait for when nothing should happen, so the test gives a late call
        // a moment to show up before it counts again.
        QTest::qWait(100);
        QCOMPARE(_source.calls.count(QStringLiteral("video:vid:clip.mp4")), prepared);
    }

    void everyBubbleLoadsWithoutWarnings_data()
    {
        QTest::addColumn<MessageBubbleData>("bubble");
        QTest::addColumn<bool>("dark");
        // Each gallery bubble becomes two rows. The row's tag also names its screenshot, so the
        // names in the gallery have to differ or one picture would overwrite another.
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
        // This sets only the visual parent. The unique_ptr still owns the item, and as it was
        // declared last it is destroyed before the engine and the window.
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(150); // the previews' loads and the size animation end
        // An item whose content failed to lay out could still load without a warning. The height
        // check catches a bubble that came out empty.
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
        // The bubble has a chip to tap, but its fields grant no gesture, so the face must not
        // claim the reaction tap.
        QCOMPARE(qobject_cast<BubbleFace *>(item.get())->has(MessageBubbleGesture::ReactionTap), false);
    }

    void eachPartAnswersItsOwnTap_data()
    {
        QTest::addColumn<int>("gestures");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("emoji");
        const int all = int(everyGesture);
        // With Tap removed, a click on a part can be answered only by the part itself. If the
        // row's tap were allowed too, a part that ignored the click could go unnoticed.
        const int noTap = int(everyGesture & ~MessageBubbleGesture::Tap);
        QTest::newRow("sender") << noTap << "sender" << "senderTapped()" << "";
        QTest::newRow("first chip") << noTap << "chip0" << "reactionTapped(QString)" << "👍";
        QTest::newRow("second chip") << noTap << "chip1" << "reactionTapped(QString)" << "🔥";
        QTest::newRow("+ chip") << noTap << "add" << "addReactionTapped()" << "";
        QTest::newRow("reply header") << noTap << "reply" << "replyTapped()" << "";
        QTest::newRow("forward author") << noTap << "forwardAuthor" << "forwardAuthorTapped()" << "";
        QTest::newRow("forward source") << noTap << "forwardSource" << "forwardSourceTapped()" << "";
        // Selection mode is represented by Tap alone: the header is still drawn, but with its own
        // gesture gone the click counts for the whole row.
        QTest::newRow("reply header, selection mode (inert)") << int(MessageBubbleGesture::Tap) << "reply" << "tapped()" << "";
        QTest::newRow("text, selection mode") << int(MessageBubbleGesture::Tap) << "text" << "tapped()" << "";
        QTest::newRow("empty side, selection mode") << all << "side" << "tapped()" << "";
        QTest::newRow("chip, selection mode (inert chips)") << int(MessageBubbleGesture::Tap) << "chip0" << "tapped()" << "";
        // An empty signal name matches none of the names in the list, so this row demands that all
        // eight spies stay at zero.
        QTest::newRow("text, nothing to tap") << noTap << "text" << "" << "";
    }
    void eachPartAnswersItsOwnTap()
    {
        QFETCH(int, gestures);
        QFETCH(QString, where);
        QFETCH(QString, signal);
        QFETCH(QString, emoji);
        QQuickWindow window;
        window.resize(420, 480);
        QQmlEngine engine;
        auto item = create(engine, forwardedTappableBubble(MessageBubbleGestures(gestures)), false);
        QVERIFY(item);
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *face = qobject_cast<BubbleFace *>(item.get());
        QVERIFY(face);
        const BubbleLayout &layout = face->layout();
        // The points are taken from the layout of the shown bubble, not from fixed numbers, so
        // they hold for any font. "side" lies 20 inside the item's right edge at the height of the
        // card: an incoming bubble leaves that strip empty, yet it still belongs to the row.
        const QHash<QString, QPointF> points{
            {QStringLiteral("sender"), layout.sender().center()},
            {QStringLiteral("chip0"), layout.chips().at(0).box.center()},
            {QStringLiteral("chip1"), layout.chips().at(1).box.center()},
            {QStringLiteral("add"), layout.addChip().center()},
            {QStringLiteral("reply"), layout.reply().center()},
            {QStringLiteral("forwardAuthor"), layout.forwardAuthor().center()},
            {QStringLiteral("forwardSource"), layout.forwardSource().center()},
            {QStringLiteral("text"), layout.text().center()},
            {QStringLiteral("side"), QPointF(item->width() - 20, layout.card().center().y())},
        };
        const QStringList signalNames{QStringLiteral("senderTapped()"), QStringLiteral("replyTapped()"),
                                      QStringLiteral("forwardAuthorTapped()"), QStringLiteral("forwardSourceTapped()"),
                                      QStringLiteral("reactionTapped(QString)"),
                                      QStringLiteral("addReactionTapped()"), QStringLiteral("tapped()"),
                                      QStringLiteral("longPressed()")};
        std::map<QString, std::unique_ptr<QSignalSpy>> spies;
        for (const QString &name : signalNames) {
            // The "2" is the prefix the SIGNAL() macro puts before a signature. The names are
            // known only at run time here, so it is added by hand; without it the spy would not
            // connect and its count would stay at 0.
            spies[name] = std::make_unique<QSignalSpy>(item.get(), ("2" + name).toLatin1().constData());
        }
        // The layout uses item coordinates and the mouse event window ones, hence mapToScene. A
        // name missing from the table would give the point (0, 0), so a new row needs an entry
        // there.
        QTest::mouseClick(&window, Qt::LeftButton, {}, face->mapToScene(points.value(where)).toPoint());
        for (const QString &name : signalNames) {
            // This checks two things at once: the expected signal came exactly once, and no other
            // signal came along with it.
            QCOMPARE(spies[name]->size(), name == signal ? 1 : 0);
        }
        if (!emoji.isEmpty()) {
            QCOMPARE(spies[signal]->first().first().toString(), emoji);
        }
    }

    void aFileCardShowsItsEntryAndAnswersMediaTaps_data()
    {
        QTest::addColumn<int>("gestures");
        QTest::addColumn<int>("mediaTaps");
        QTest::addColumn<int>("rowTaps");
        QTest::newRow("media tap") << int(MessageBubbleGesture::MediaTap) << 1 << 0;
        // The two gestures do not exclude each other: one click on the card emits mediaTapped and
        // tapped, once each.
        QTest::newRow("media tap, then the row's") << int(MessageBubbleGesture::MediaTap | MessageBubbleGesture::Tap) << 1 << 1;
        QTest::newRow("selection mode: the row's only") << int(MessageBubbleGesture::Tap) << 0 << 1;
    }

    void aFileCardShowsItsEntryAndAnswersMediaTaps()
    {
        QFETCH(int, gestures);
        QFETCH(int, mediaTaps);
        QFETCH(int, rowTaps);
        QQuickWindow window;
        window.resize(420, 480);
        QQmlEngine engine;
        // The text names another file than the stored entry does. Since "scan.pdf" and
        // "Invoice.pdf" differ, the test can tell when the entry has been read.
        const MessageBubbleData file(Fields{.text = QStringLiteral("scan.pdf"),
                                            .timeLabel = QStringLiteral("12:05"),
                                            .isFile = true,
                                            .mediaRef = QStringLiteral("file"),
                                            .attachmentRef = QStringLiteral("file"),
                                            .gestures = MessageBubbleGestures(gestures)});
        auto item = create(engine, file, false);
        QVERIFY(item);
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *face = qobject_cast<BubbleFace *>(item.get());
        QVERIFY(face);
        // The stored entry's name, type and size replace the message's name once read.
        QTRY_COMPARE(face->layout().fileCard().name.first().second, QStringLiteral("Invoice.pdf"));
        QVERIFY(!face->layout().fileCard().details.second.isEmpty());
        // The entry in the source has no file on disk behind it, so the card offers the download.
        QCOMPARE(face->layout().fileCard().status.second, QStringLiteral("Tap to download"));
        // The click comes only after the card has taken its final texts, because the new name may
        // change the layout and with it the centre of the card.
        QSignalSpy media(item.get(), SIGNAL(mediaTapped()));
        QSignalSpy row(item.get(), SIGNAL(tapped()));
        QTest::mouseClick(&window, Qt::LeftButton, {}, face->mapToScene(face->layout().fileCard().card.center()).toPoint());
        QCOMPARE(media.size(), mediaTaps);
        QCOMPARE(row.size(), rowTaps);
    }

    void aHeldPressIsALongPressNotATap()
    {
        QQuickWindow window;
        window.resize(420, 480);
        QQmlEngine engine;
        auto item = create(engine, tappableBubble(everyGesture), false);
        QVERIFY(item);
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *face = qobject_cast<BubbleFace *>(item.get());
        QSignalSpy longPressed(item.get(), SIGNAL(longPressed()));
        QSignalSpy tapped(item.get(), SIGNAL(tapped()));
        const QPoint at = face->mapToScene(face->layout().text().center()).toPoint();
        // Press and release are sent separately so that the button stays down while QTRY_COMPARE
        // runs the event loop. The hold timer can fire only during that wait; a mouseClick would
        // release at once and count as a tap.
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
        QTRY_COMPARE(longPressed.size(), 1);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at);
        // Tap is among the granted gestures, so the silence here comes from the long press having
        // used up the press.
        QCOMPARE(tapped.size(), 0);
    }

    void theLinkCardOverTheBubbleOpensItsLink()
    {
        QQuickWindow window;
        window.resize(420, 480);
        QQmlEngine engine;
        // The opener records addresses, so no browser starts. It is declared before the item,
        // which holds a pointer to it, and so outlives it.
        RecordingOpener opener;
        auto item = create(engine, tappableBubble(everyGesture), false, &opener);
        QVERIFY(item);
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *face = qobject_cast<BubbleFace *>(item.get());
        // The click needs a card that has been laid out. Before that its rectangle may be too
        // small, and the centre would not lie on the card.
        QTRY_VERIFY(face->linkRect().height() > 20);
        QTest::mouseClick(&window, Qt::LeftButton, {}, face->mapToScene(face->linkRect().center()).toPoint());
        // Comparing the whole list also catches a link that is opened twice by one click.
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/page"))});
    }

    void onlyWebLinksOpenFromTheCard_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.org/page" << true;
        QTest::newRow("http") << "http://example.org/page" << true;
        QTest::newRow("tapped on its picture") << "https://example.org/cat.png" << true;
        // This row and the two below have schemes other than http and https. The card is drawn for
        // them as well, and the click must not reach the opener.
        QTest::newRow("file") << "file:///home/user/.ssh/id_ed25519" << false;
        QTest::newRow("smb") << "smb://fileserver/share" << false;
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << false;
    }
    void onlyWebLinksOpenFromTheCard()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QQuickWindow window;
        window.resize(420, 480);
        QQmlEngine engine;
        RecordingOpener opener;
        // The text contains no link, so the card comes from the stored preview address alone. That
        // lets a row put any scheme into it.
        const MessageBubbleData bubble(Fields{.text = QStringLiteral("Have a look"),
                                              .timeLabel = QStringLiteral("10:15"),
                                              .linkPreviewUrl = url,
                                              .linkPreviewTitle = QStringLiteral("A page"),
                                              .linkPreviewsEnabled = true,
                                              .gestures = MessageBubbleGesture::Tap | MessageBubbleGesture::LongPress});
        auto item = create(engine, bubble, false, &opener);
        BubbleFace *face = shownIn(window, item.get());
        QVERIFY(face);
        QVERIFY(!face->layout().linkCard().card.isNull());
        // Either the card has no picture, or the picture covers the centre of the card. The click
        // below therefore really lands on the picture in the row that is about one.
        QVERIFY(face->linkPictureRect().isEmpty() || face->linkPictureRect().contains(face->linkRect().center()));
        QSignalSpy tapped(item.get(), SIGNAL(tapped()));
        QTest::mouseClick(&window, Qt::LeftButton, {}, face->mapToScene(face->linkRect().center()).toPoint());
        QCOMPARE(opener.opened, opens ? QList<QUrl>{QUrl(url)} : QList<QUrl>{});
        // The row's own tap follows, as before the card was drawn.
        QCOMPARE(tapped.size(), 1);
        // The engine is destroyed at the end of the test, so a picture still loading has to finish
        // first. The reason is given at picturesSettled().
        QTRY_VERIFY(picturesSettled(face));
    }

    // Only a link card whose thumbnail is a picture makes QML: the picture, seen through the face.
    void aLinkCardMakesQmlOnlyForItsPicture_data()
    {
        QTest::addColumn<MessageBubbleData>("bubble");
        QTest::addColumn<QColor>("picture"); // invalid: the card has none
        // The address serves as both the text and the stored preview's link, so the stored title
        // and picture belong to it. An empty reference is turned into an absent one, which is how
        // a card without a stored picture is described.
        const auto link = [](const QString &text, const QString &imageRef = QString()) {
            return MessageBubbleData(Fields{.text = text,
                                            .timeLabel = QStringLiteral("12:07"),
                                            .linkPreviewUrl = text,
                                            .linkPreviewTitle = QStringLiteral("A page"),
                                            .linkPreviewImageRef = imageRef.isEmpty() ? std::nullopt : std::optional(imageRef),
                                            .linkPreviewsEnabled = true});
        };
        QTest::newRow("page") << link(QStringLiteral("https://example.org/page")) << QColor();
        QTest::newRow("service: drawn thumbnail") << link(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")) << QColor();
        QTest::newRow("direct audio: compact") << link(QStringLiteral("https://example.org/song.mp3")) << QColor();
        // The two picture rows expect different colours: blue comes from the file behind "img",
        // orange from the picture provider installed in create(). A mix-up of the two sources
        // would show in the pixel.
        QTest::newRow("stored picture") << link(QStringLiteral("https://example.org/article"), QStringLiteral("img"))
                                        << QColor(0x42, 0x85, 0xF4);
        QTest::newRow("link to a picture") << link(QStringLiteral("https://example.org/cat.png")) << QColor(0xFF, 0xA0, 0x40);
    }
    void aLinkCardMakesQmlOnlyForItsPicture()
    {
        QFETCH(MessageBubbleData, bubble);
        QFETCH(QColor, picture);
        QQuickWindow window;
        window.resize(420, 480);
        window.setColor(Qt::black);
        QQmlEngine engine;
        auto item = create(engine, bubble, false);
        BubbleFace *face = shownIn(window, item.get());
        QVERIFY(face);
        QVERIFY(!face->layout().linkCard().card.isNull());
        // Without a picture the face must have no child items at all, not just hidden ones. The
        // pixel check below has no meaning for these rows, so the test ends here.
        if (!picture.isValid()) {
            QVERIFY(face->linkPictureRect().isEmpty());
            QCOMPARE(face->hasQmlParts(), false);
            QVERIFY(face->childItems().isEmpty());
            return;
        }
        // A stored picture takes its thumbnail once read.
        QTRY_VERIFY(!face->linkPictureRect().isEmpty());
        QCOMPARE(face->hasQmlParts(), true);
        QTRY_VERIFY(face->linkPictureShown());
        // Above the shading, the picture shows through the face's drawn card.
        const QRectF thumbnail = face->linkPictureRect();
        // The probe is centred across the thumbnail and 40 % of the way down; with a height of 100
        // that is 40 below its top edge.
        const QPoint probe = face->mapToScene(QPointF(thumbnail.center().x(), thumbnail.top() + 0.4 * thumbnail.height())).toPoint();
        // A window grab is measured in device pixels, so the point is multiplied by the ratio: on
        // a screen with a ratio of 2, (100, 50) becomes (200, 100). The grab is repeated until the
        // frame with the picture has been drawn.
        QTRY_COMPARE(window.grabWindow().pixelColor(probe * window.devicePixelRatio()), picture);
    }

    // A network picture that cannot be had leaves the drawn gradient in its place.
    void aFailedPictureLeavesTheDrawnGradient()
    {
        // The failed load logs a warning, which would fail the test because of init(). It must be
        // announced before create() starts the load.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*no picture.*")));
        QQuickWindow window;
        window.resize(420, 480);
        window.setColor(Qt::black);
        QQmlEngine engine;
        // The word "broken" in the address is what makes the provider in create() return no
        // picture.
        auto item = create(engine,
                           MessageBubbleData(Fields{.text = QStringLiteral("https://example.org/broken.png"),
                                                    .timeLabel = QStringLiteral("12:09"),
                                                    .linkPreviewsEnabled = true}),
                           false);
        BubbleFace *face = shownIn(window, item.get());
        QVERIFY(face);
        QTRY_VERIFY(!face->linkPictureRect().isEmpty());
        // QQuickImage is a private class of Qt Quick, so it is recognised by its class name and
        // its status is read as a plain number through the property.
        const auto failed = [face] {
            const QList<QQuickItem *> items = face->findChildren<QQuickItem *>();
            return std::any_of(items.begin(), items.end(), [](QQuickItem *item) {
                return item->inherits("QQuickImage") && item->isVisible() && item->property("status").toInt() == 3; // Image.Error
            });
        };
        QTRY_VERIFY(failed());
        QTRY_VERIFY(!face->linkPictureShown());
        QVERIFY(face->layout().linkCard().gradient);
        // The gradient ends in the secondary container's colour on the right, above the shading.
        const QRectF thumbnail = face->linkPictureRect();
        const QPoint right = face->mapToScene(QPointF(thumbnail.right() - 2, thumbnail.top() + 0.4 * thumbnail.height())).toPoint();
        const QColor expected = face->style()->property("secondaryContainer").value<QColor>();
        // The probe sits 2 pixels before the right edge, where the gradient has not quite reached
        // its end colour. A difference of up to 4 in each channel is accepted for that.
        const auto near = [&expected](QColor colour) {
            return qAbs(colour.red() - expected.red()) <= 4 && qAbs(colour.green() - expected.green()) <= 4
                   && qAbs(colour.blue() - expected.blue()) <= 4;
        };
        QTRY_VERIFY(near(window.grabWindow().pixelColor(right * window.devicePixelRatio())));
    }

    // An edit may take the link out of a message, or put one in.
    void aBubbleGainsAndLosesItsLinkCard()
    {
        const MessageBubbleData picture(Fields{.text = QStringLiteral("https://example.org/cat.png"),
                                               .timeLabel = QStringLiteral("12:09"),
                                               .linkPreviewsEnabled = true});
        const MessageBubbleData plain(Fields{.text = QStringLiteral("No link now"), .timeLabel = QStringLiteral("12:09"),
                                             .linkPreviewsEnabled = true});
        QQuickWindow window;
        window.resize(420, 480);
        QQmlEngine engine;
        auto item = create(engine, picture, false);
        BubbleFace *face = shownIn(window, item.get());
        QVERIFY(face);
        QTRY_VERIFY(face->linkPictureShown() && picturesSettled(face));
        // setBubble() has to take effect at once, so the checks after it do not wait. The card
        // object, its area and the picture's QML items must all be gone when it returns.
        face->setBubble(plain);
        QVERIFY(!face->linkCard());
        QVERIFY(face->layout().linkCard().card.isNull());
        QCOMPARE(face->hasQmlParts(), false);
        QVERIFY(face->childItems().isEmpty());
        // Going back to the first bubble shows that removing the card left nothing behind that
        // prevents a new one. The picture itself loads again, so that part is waited for.
        face->setBubble(picture);
        QVERIFY(face->linkCard());
        QCOMPARE(face->linkCard()->url(), QStringLiteral("https://example.org/cat.png"));
        QCOMPARE(face->hasQmlParts(), true);
        QTRY_VERIFY(face->linkPictureShown() && picturesSettled(face));
        // Another link, without a picture: the card stays, its picture's QML goes.
        face->setBubble(MessageBubbleData(Fields{.text = QStringLiteral("https://example.org/page"),
                                                 .timeLabel = QStringLiteral("12:09"),
                                                 .linkPreviewsEnabled = true}));
        // The card and its picture are separate: this link still has a drawn card, while the QML
        // made for the previous picture has to go.
        QVERIFY(!face->layout().linkCard().card.isNull());
        QCOMPARE(face->hasQmlParts(), false);
        QVERIFY(!face->linkPictureShown());
    }

    void anInertBubbleTakesNoPresses()
    {
        QQmlEngine engine;
        auto item = create(engine, tappableBubble({}).overlayCopy(), false);
        QVERIFY(item);
        // An item that accepts no mouse button is passed over when a press is delivered, so the
        // press can reach whatever lies under the bubble.
        QCOMPARE(qobject_cast<BubbleFace *>(item.get())->acceptedMouseButtons(), Qt::NoButton);
    }

    // A sender without a picture or note gets the initial on the name's colour, drawn by the bubble
    // itself; a picture or a note badge is AppAvatar's.
    void theAvatarIsDrawnUnlessItHasAPictureOrNote_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("note");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("initial") << QString() << false << true;
        // The value only marks the row as having a picture. The bubble itself is given the path of
        // the saved file.
        QTest::newRow("picture") << QStringLiteral("img") << false << false;
        QTest::newRow("note") << QString() << true << false;
    }
    void theAvatarIsDrawnUnlessItHasAPictureOrNote()
    {
        QFETCH(QString, picture);
        QFETCH(bool, note);
        QFETCH(bool, drawn);
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(420, 200);
        window.setColor(Qt::black);
        auto item = create(engine,
                           MessageBubbleData(Fields{.text = QStringLiteral("Hello"),
                                                    .senderName = QStringLiteral("boris"),
                                                    .isGroup = true,
                                                    .senderAvatarPath = picture.isEmpty() ? std::nullopt : std::optional(_imagePath),
                                                    .senderHasPrivateNote = note}),
                           false);
        BubbleFace *face = shownIn(window, item.get());
        QVERIFY(face);
        QCOMPARE(face->avatarInQml(), !drawn);
        // The bubble holds nothing but text apart from the avatar, so whether it has QML parts
        // depends on the avatar alone.
        QCOMPARE(face->hasQmlParts(), !drawn);
        // Left of the initial, inside the circle.
        const QPoint probe = (face->avatarRect().center() - QPointF(10, 0)).toPoint();
        // The row with a note badge has no picture either, so it expects the same colour as the
        // drawn initial. Both ways of drawing an avatar must agree on the colour for a name.
        const QColor expected = picture.isEmpty() ? AvatarLook::background(u"boris", AppAvatarKind::Person) : QColor(0x42, 0x85, 0xF4);
        QTRY_COMPARE(window.grabWindow().pixelColor(probe * window.devicePixelRatio()), expected);
    }

    // The picture is drawn in its box; "Tap to download" loads it on a tap; a shown picture answers
    // the media tap; a load that takes a moment turns the progress indicator until it ends.
    void aPictureShowsInItsBoxAndAnswersTaps_data()
    {
        QTest::addColumn<bool>("autoDownload");
        QTest::addColumn<bool>("held");
        QTest::newRow("on the device") << true << false;
        QTest::newRow("tap to download") << false << false;
        QTest::newRow("slow load") << true << true;
    }
    void aPictureShowsInItsBoxAndAnswersTaps()
    {
        QFETCH(bool, autoDownload);
        QFETCH(bool, held);
        // The source must be told to hold loads before create(), because the bubble may start
        // loading as soon as it exists.
        _source.holdFileLoads = held;
        // A failed QVERIFY returns from the test at once. The guard still clears the shared flag
        // and lets a held load go, or the tests after this one would wait for pictures that never
        // arrive.
        const auto cleanup = qScopeGuard([this] { _source.holdFileLoads = false; _source.release(); });
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(420, 480);
        auto item = create(engine,
                           MessageBubbleData(Fields{.timeLabel = QStringLiteral("12:00"),
                                                    .isOutgoing = true,
                                                    .isImage = true,
                                                    .mediaRef = QStringLiteral("img"),
                                                    .autoDownloadPhotos = autoDownload,
                                                    .gestures = MessageBubbleGesture::MediaTap}),
                           false);
        BubbleFace *face = shownIn(window, item.get());
        QVERIFY(face);
        QSignalSpy mediaTapped(face, &BubbleFace::mediaTapped);
        // The object name is made from the media reference, so it changes with the mediaRef above.
        QObject *preview = face->findChild<QObject *>(QStringLiteral("imagePreview-img"));
        QVERIFY(preview);
        const auto colourAt = [&](QPointF point) { return window.grabWindow().pixelColor((point * window.devicePixelRatio()).toPoint()); };
        const QColor picture(0x42, 0x85, 0xF4);
        // The indicator is not there at first and appears only when the load goes on for a while,
        // so a quick load does not make it flash. It is a QML part, and the release lets the load
        // end.
        if (held) {
            QVERIFY(!face->pictureBusy());
            QTRY_VERIFY(face->pictureBusy());
            QVERIFY(face->hasQmlParts());
            _source.release();
        }
        // Nothing is loaded until the user asks. The first click is used up by starting the load,
        // so it must not be reported as a media tap.
        if (!autoDownload) {
            QTRY_COMPARE(preview->property("status").toInt(), int(ImageMessagePreviewViewModel::Deferred));
            QVERIFY(colourAt(face->middleRect().topLeft() + QPointF(20, 20)) != picture);
            QTest::mouseClick(&window, Qt::LeftButton, {}, face->mapToScene(face->middleRect().center()).toPoint());
            QCOMPARE(mediaTapped.size(), 0);
        }
        // All three rows meet here in the same end state: the picture is loaded, the indicator and
        // its QML are gone, and the face paints the picture itself.
        QTRY_COMPARE(preview->property("status").toInt(), int(ImageMessagePreviewViewModel::Loaded));
        QVERIFY(!face->pictureBusy());
        QVERIFY(!face->hasQmlParts());
        QTRY_COMPARE(colourAt(face->middleRect().center()), picture);
        QTest::mouseClick(&window, Qt::LeftButton, {}, face->mapToScene(face->middleRect().center() - QPointF(0, 40)).toPoint());
        // The count is 1 in the tap to download row too, because the click that started the load
        // added nothing.
        QCOMPARE(mediaTapped.size(), 1);
    }

    // The text is painted, so screen readers read it from the bubble's accessible name; a bubble shown
    // before a screen reader started listening names it too.
    void aScreenReaderReadsTheMessageText()
    {
        QQmlEngine engine;
        // This bubble is created while accessibility is off, the next one after it has been
        // switched on. Both must give the same answer when asked.
        auto before = create(engine, tappableBubble({}), false);
        QVERIFY(before);
        QAccessible::setActive(true);
        // The accessibility state belongs to the whole process, so it is switched off again even
        // when a check fails, and later tests run as before.
        const auto cleanup = qScopeGuard([] { QAccessible::setActive(false); });
        auto after = create(engine, tappableBubble({}), false);
        QVERIFY(after);
        QQuickWindow window;
        before->setParentItem(window.contentItem());
        after->setParentItem(window.contentItem());
        for (QQuickItem *item : {before.get(), after.get()}) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), QAccessible::StaticText);
            QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("https://example.org/page"));
        }
    }

    void theThemeRepaintsWithoutRelayout()
    {
        QQmlEngine engine;
        auto item = create(engine, tappableBubble(everyGesture), false);
        QVERIFY(item);
        auto *face = qobject_cast<BubbleFace *>(item.get());
        QObject *style = face->style();
        QVERIFY(style);
        // The spy is attached once the bubble has been laid out, so it counts only what the theme
        // change causes. Colours do not affect sizes, and a new layout for each visible bubble
        // would be wasted work.
        QSignalSpy relaid(face, &BubbleFace::layoutChanged);
        const qreal height = item->height();
        style->setProperty("isDark", true);
        QCOMPARE(relaid.size(), 0);
        QCOMPARE(item->height(), height);
    }

private:
    // Whether no picture of the bubble is still loading: a load the engine outlives is never freed.
    static bool picturesSettled(QQuickItem *face)
    {
        // Only a picture that is still loading counts against the bubble; one that failed is
        // settled as well. A bubble without pictures gives true at once, so a test that needs the
        // picture also checks linkPictureShown().
        const QList<QQuickItem *> items = face->findChildren<QQuickItem *>();
        return std::none_of(items.begin(), items.end(), [](QQuickItem *item) {
            return item->inherits("QQuickImage") && item->property("status").toInt() == 2; // Image.Loading
        });
    }

    // The bubble alone in the shown window; null when either is missing.
    static BubbleFace *shownIn(QQuickWindow &window, QQuickItem *item)
    {
        // Passing a null item on is allowed, so callers can hand over the result of create() and
        // check a single pointer. The window must be exposed before clicks and grabs mean
        // anything, and null is returned if that does not happen.
        if (!item) {
            return nullptr;
        }
        item->setParentItem(window.contentItem());
        window.show();
        return QTest::qWaitForWindowExposed(&window) ? qobject_cast<BubbleFace *>(item) : nullptr;
    }

    // Builds a bubble from a small inline QML text and gives it to the caller, who owns it. Null
    // means that the QML could not be created. The engine, the opener and _source must outlive the
    // item, which keeps using them.
    std::unique_ptr<QQuickItem> create(QQmlEngine &engine, const MessageBubbleData &bubble, bool dark,
                                       WebLinkOpener *opener = nullptr)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Network pictures are answered here without a network: any address gives a flat orange
        // picture, except one whose path contains "broken". The provider has to be in place before
        // the component is created, because a picture may be requested right away.
        LinkPictureProvider::install(engine, [](QUrl url, QSize) -> QCoro::Task<std::optional<QImage>> {
            if (url.path().contains(u"broken")) {
                co_return std::nullopt;
            }
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(QColor(0xFF, 0xA0, 0x40));
            co_return picture;
        });
        // The QML text is given a qrc address as its base. No such file has to exist, and with a
        // local base the component is ready as soon as setData() returns.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Talvo.Message\n"
                          "MessageBubble { viewWidth: 420; style: MessageStyle { isDark: " +
                              QByteArray(dark ? "true" : "false") + " } }",
                          QUrl(QStringLiteral("qrc:/test/Bubble.qml")));
        // Initial properties are set before the item is completed, so its first layout already
        // sees the bubble and the source. Setting them afterwards would show an empty bubble
        // first. Without an opener a null object is passed.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("bubble"), QVariant::fromValue(bubble)},
             {QStringLiteral("mediaSource"), QVariant::fromValue<QObject *>(&_source)},
             {QStringLiteral("linkOpener"), QVariant::fromValue<QObject *>(opener)}}));
        // The error text is logged as a warning, so the log names the QML error instead of leaving
        // only a null item to explain the failure.
        if (!object) {
            qWarning().noquote() << component.errorString();
            return {};
        }
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(object.release()));
    }

    // The directory lives as long as the test object and removes itself afterwards, so the saved
    // picture stays readable through all the tests.
    QTemporaryDir _dir;
    QString _imagePath;
    FakeMessageMediaSource _source;
};

TALVO_TEST_MAIN(TestMessageViews)
#include "tst_messageviews.moc"
