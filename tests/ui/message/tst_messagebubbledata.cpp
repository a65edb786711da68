/*
 * Checks what MessageBubbleData derives from its plain Fields: the parts a bubble shows, its
 * delivery mark, status text, avatar, reaction chips and link card. A test sets the few fields it
 * cares about, leaves the others at their defaults and reads the derived getters; overlayCopy() is
 * checked by comparing a copy with its source. The colour picked for a sender's name is pinned
 * here too. Every test builds its own values, so they can run in any order.
 */
#include "BubbleGallery.h"
#include "support/TestRegistry.h"
#include "ui/message/MessageBubbleData.h"

#include <QTest>

using BubbleGallery::reaction;

namespace {

using Fields = MessageBubbleData::Fields;

} // namespace

class TestMessageBubbleData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliveryMarkPrefersPendingThenFailedThenTicks_data()
    {
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("mark");
        // All three state flags are set, yet no mark appears: the direction of the message
        // outranks them.
        QTest::newRow("incoming") << false << true << true << true << int(DeliveryMark::None);
        QTest::newRow("pending over read") << true << true << false << true << int(DeliveryMark::Pending);
        // A message can carry both flags, for instance while a failed one is being sent again.
        // Pending wins, so the mark shows the attempt under way.
        QTest::newRow("pending over failed") << true << true << true << false << int(DeliveryMark::Pending);
        // A read flag does not hide a failure. The ticks count only when neither pending nor
        // failed is set.
        QTest::newRow("failed over read") << true << false << true << true << int(DeliveryMark::Failed);
        QTest::newRow("sent") << true << false << false << false << int(DeliveryMark::Sent);
        QTest::newRow("read") << true << false << false << true << int(DeliveryMark::Read);
    }
    void deliveryMarkPrefersPendingThenFailedThenTicks()
    {
        QFETCH(bool, outgoing);
        QFETCH(bool, pending);
        QFETCH(bool, failed);
        QFETCH(bool, read);
        QFETCH(int, mark);
        const MessageBubbleData data(
            Fields{.isOutgoing = outgoing, .isReadByPeer = read, .isPending = pending, .isFailed = failed});
        QCOMPARE(data.deliveryMark(), mark);
    }

    void contentFollowsTheKindOfMessage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mediaOnly");
        QTest::addColumn<QString>("shown"); // items in order: i image, v video, o voice, f file, t text, g gap
        const auto row = [](const char *name, const char *kind, const char *text, bool mediaOnly, const char *shown) {
            QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromUtf8(text) << mediaOnly
                                << QString::fromLatin1(shown);
        };
        row("text", "", "hi", false, "t");
        row("image without text: media-only pill", "image", "", true, "i");
        // The caption is what separates this row from the one above: with text the image is no
        // longer media-only, and both the text and the gap before it appear.
        row("image with caption", "image", "cat", false, "itg");
        row("video never shows its text", "video", "clip.mp4", true, "v");
        // The gap does not depend on text being shown: a voice message drops its text and still
        // reports a gap.
        row("voice with text shows only the player", "voice", "note", false, "og");
        row("file shows no text", "file", "a.pdf", false, "f");
        // The media reference is set but no kind flag is, so the reference alone brings no media
        // part.
        row("other type with a media ref: text only", "", "type 7", false, "t");
    }
    void contentFollowsTheKindOfMessage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, mediaOnly);
        QFETCH(QString, shown);
        // The kind is compared with four different names, so at most one flag is true. The media
        // reference is the same in every row, including the plain text one, so the flags alone
        // make the difference.
        const MessageBubbleData data(Fields{.text = text,
                                            .isImage = kind == QLatin1String("image"),
                                            .isVideo = kind == QLatin1String("video"),
                                            .isFile = kind == QLatin1String("file"),
                                            .isVoice = kind == QLatin1String("voice"),
                                            .mediaRef = QStringLiteral("ref-1")});
        QCOMPARE(data.isMediaOnly(), mediaOnly);
        // Letters are appended in the fixed order i, v, o, f, t, g, and a hidden part adds
        // nothing. Expected strings must follow that order: an image with a caption gives "itg",
        // never "tig".
        QString items;
        items += data.showsImage() ? QStringLiteral("i") : QString();
        items += data.showsVideo() ? QStringLiteral("v") : QString();
        items += data.showsVoice() ? QStringLiteral("o") : QString();
        items += data.showsFile() ? QStringLiteral("f") : QString();
        items += data.showsText() ? QStringLiteral("t") : QString();
        items += data.showsCaptionGap() ? QStringLiteral("g") : QString();
        QCOMPARE(items, shown);
    }

    void statusTextAddsTheEditedMark()
    {
        // The edited label is filled in here as well, to show that isEdited decides and not the
        // presence of a label.
        const MessageBubbleData plain(Fields{.timeLabel = QStringLiteral("09:05"), .editedLabel = QStringLiteral("edited")});
        QCOMPARE(plain.statusText(), QStringLiteral("09:05"));
        const MessageBubbleData edited(
            Fields{.timeLabel = QStringLiteral("09:05"), .isEdited = true, .editedLabel = QStringLiteral("edited")});
        QCOMPARE(edited.statusText(), QStringLiteral("09:05 · edited"));
    }

    void groupIncomingShowsAvatarWithFallbackName()
    {
        // Without a sender name the avatar still needs something to draw an initial from, hence
        // "?". The name line is hidden instead of showing that placeholder.
        const MessageBubbleData unnamed(Fields{.isGroup = true});
        QVERIFY(unnamed.showsAvatar());
        QCOMPARE(unnamed.avatarName(), QStringLiteral("?"));
        QVERIFY(!unnamed.showsSenderName());
        // The group flag and a name are both present, so only the outgoing direction can be what
        // hides the avatar and the name.
        const MessageBubbleData own(Fields{.isOutgoing = true, .senderName = QStringLiteral("Me"), .isGroup = true});
        QVERIFY(!own.showsAvatar());
        QVERIFY(!own.showsSenderName());
    }

    void reactionRowNeedsReactionsOrThePlusChip()
    {
        QVERIFY(!MessageBubbleData(Fields{}).showsReactionRow());
        const MessageBubbleData reacted(Fields{.reactions = {reaction("👍", 2, true), reaction("🔥", 1, false)}});
        QVERIFY(reacted.showsReactionRow());
        // The chips come as a list of maps, in the order of the reactions. The label joins the
        // emoji and the count, so 👍 with a count of 2 reads "👍 2".
        const QVariantList chips = reacted.reactionChips();
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("👍 2"));
        QCOMPARE(chips[0].toMap().value(QStringLiteral("isSelected")).toBool(), true);
        QCOMPARE(chips[1].toMap().value(QStringLiteral("isSelected")).toBool(), false);
    }

    void overlayCopyDropsMarksGesturesAndReactions()
    {
        // Every field the copy should clear is given a value first; otherwise a field that was
        // simply never copied could not be told from one that had been empty all along.
        const MessageBubbleData data(Fields{.text = QStringLiteral("hello https://example.org/a"),
                                            .isOutgoing = false,
                                            .linkPreviewsEnabled = true,
                                            .allowServiceLinkPreview = true,
                                            .isPending = true,
                                            .isFailed = true,
                                            .senderName = QStringLiteral("Ann"),
                                            .isGroup = true,
                                            .senderHasPrivateNote = true,
                                            .reactions = {reaction("👍", 1, false)},
                                            .isHighlighted = true,
                                            .gestures = MessageBubbleGesture::Tap | MessageBubbleGesture::AddReaction});
        const MessageBubbleData copy = data.overlayCopy();
        QCOMPARE(copy.gestureValues(), 0);
        QVERIFY(!copy.fields().isPending);
        QVERIFY(!copy.fields().isFailed);
        QVERIFY(!copy.fields().isGroup);
        QVERIFY(!copy.fields().senderHasPrivateNote);
        QVERIFY(!copy.fields().isHighlighted);
        // The name has to be absent, not merely an empty string.
        QVERIFY(!copy.fields().senderName);
        QVERIFY(copy.fields().reactions.isEmpty());
        // The reactions and the AddReaction gesture are both gone, so nothing is left to ask for
        // the row.
        QVERIFY(!copy.showsReactionRow());
        // The content has to survive: the text and the link settings are kept, and the copy
        // derives the same card address from them.
        QCOMPARE(copy.fields().text, data.fields().text);
        QCOMPARE(copy.fields().allowServiceLinkPreview, true);
        QCOMPARE(copy.linkCardUrl(), QStringLiteral("https://example.org/a"));
    }

    void linkCardOnlyForTextAndImagesWithPreviewsOn_data()
    {
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("url");
        QTest::newRow("text") << false << true << "https://example.org/a";
        QTest::newRow("previews off") << false << false << "";
        QTest::newRow("file") << true << true << "";
    }
    void linkCardOnlyForTextAndImagesWithPreviewsOn()
    {
        QFETCH(bool, isFile);
        QFETCH(bool, enabled);
        QFETCH(QString, url);
        // The full stop after the link ends the sentence and is not part of the address, so the
        // expected URL stops at "/a". The media reference is set in each row and does not suppress
        // the card by itself.
        const MessageBubbleData data(Fields{.text = QStringLiteral("see https://example.org/a."),
                                            .isFile = isFile,
                                            .mediaRef = QStringLiteral("r"),
                                            .linkPreviewsEnabled = enabled});
        QCOMPARE(data.linkCardUrl(), url);
    }

    void storedMetadataOnlyForItsOwnLink()
    {
        const MessageBubbleData same(Fields{.text = QStringLiteral("https://example.org/a"),
                                            .linkPreviewUrl = QStringLiteral("https://example.org/a"),
                                            .linkPreviewTitle = QStringLiteral("Stored"),
                                            .linkPreviewsEnabled = true});
        QCOMPARE(same.storedLinkTitle(), QStringLiteral("Stored"));
        // The stored preview belongs to another address than the link in the text, as can happen
        // when a page redirects to a sign-in form. The card keeps the link from the text, and the
        // stored title is not used for it.
        const MessageBubbleData other(Fields{.text = QStringLiteral("https://example.org/a"),
                                             .linkPreviewUrl = QStringLiteral("https://sso.yandex.ru/?r=1"),
                                             .linkPreviewTitle = QStringLiteral("Sign in"),
                                             .linkPreviewsEnabled = true});
        QCOMPARE(other.linkCardUrl(), QStringLiteral("https://example.org/a"));
        QCOMPARE(other.storedLinkTitle(), QString());
    }

    void nameColourIsStableAndFromTheNamePalette()
    {
        // The exact colours are pinned, so a change to how a name is mapped, or to the palette,
        // shows up here. An empty name must get a colour as well, and a long one goes the same
        // way.
        QCOMPARE(MessageNameColor::of(QString()).rgba(), QRgb(0xFFE53935));
        QCOMPARE(MessageNameColor::of(QStringLiteral("Bob")).rgba(), QRgb(0xFF7CB342));
        QCOMPARE(MessageNameColor::of(QString(31, QLatin1Char('y'))).rgba(), QRgb(0xFF6D4C41));
    }
};

TALVO_TEST_GUILESS_MAIN(TestMessageBubbleData)
#include "tst_messagebubbledata.moc"
