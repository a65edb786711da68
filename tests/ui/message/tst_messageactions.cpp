/*
 * Checks the message action menu and the geometry of the overlay that shows it. Menu rows pack the
 * flags into one integer; the test unpacks them, builds the items and lets labels() join them, so
 * a single string comparison covers wording, order and presence. The overlay tests build a layout
 * from a view size, insets and a number of actions, then compare the edges and the scale it works
 * out. No state is shared between the tests.
 */
#include "support/TestRegistry.h"
#include "ui/message/ActionOverlayLayout.h"
#include "ui/message/MessageActions.h"

#include <QFont>
#include <QRawFont>
#include <QTest>

namespace {

// A missing, extra or moved item changes the joined string. An empty list gives an empty string.
QString labels(const QList<ActionItem> &items)
{
    QStringList texts;
    for (const ActionItem &item : items) {
        texts.append(item.label());
    }
    return texts.join(QLatin1Char('|'));
}

} // namespace

class TestMessageActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuKeepsItsFixedOrder_data()
    {
        QTest::addColumn<int>("flags"); // bits: copy, edit, forward, note, save, takeTask, task, transcribe, pinned
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("menu");
        QTest::newRow("shortest") << 0 << false << "Reply|Select|Pin Message|Delete";
        // The bits add up to 0x4D: copy, forward, note and task. These four items are slotted
        // between the fixed Reply, Select, Pin Message and Delete.
        QTest::newRow("private text message") << (0x1 | 0x4 | 0x8 | 0x40) << false
                                              << "Reply|Copy Text|Select|Forward|Note|Task|Pin Message|Delete";
        QTest::newRow("pinned") << 0x100 << false << "Reply|Select|Unpin Message|Delete";
        // 0x1FF sets all nine bits. Eight of them add an item each to the four fixed ones, which
        // makes twelve; the ninth, pinned, only turns Pin into Unpin.
        QTest::newRow("longest") << 0x1FF << false
                                 << "Reply|Edit|Copy Text|Select|Save|Forward|Note|Task|Take in work|Transcribe|"
                                    "Unpin Message|Delete";
        QTest::newRow("russian") << 0x1FF << true
                                 << QStringLiteral("Ответить|Изменить|Копировать|Выделить|Сохранить|Переслать|Заметка|"
                                                   "Задача|Взять в работу|Расшифровать|Открепить сообщение|Удалить");
    }
    void menuKeepsItsFixedOrder()
    {
        QFETCH(int, flags);
        QFETCH(bool, russian);
        QFETCH(QString, menu);
        // The masks must keep the bit order listed at the flags column, since the rows are written
        // as raw numbers. A new flag needs the next free bit in both places.
        const MessageActionFlags given{.canCopy = bool(flags & 0x1),
                                       .canEdit = bool(flags & 0x2),
                                       .canForward = bool(flags & 0x4),
                                       .canNote = bool(flags & 0x8),
                                       .canSave = bool(flags & 0x10),
                                       .canTakeTask = bool(flags & 0x20),
                                       .canTask = bool(flags & 0x40),
                                       .canTranscribe = bool(flags & 0x80),
                                       .isPinned = bool(flags & 0x100)};
        const auto items =
            buildMessageActions(given, russian ? MessageTextLanguage::russian : MessageTextLanguage::english);
        QCOMPARE(labels(items), menu);
        for (const ActionItem &item : items) {
            QCOMPARE(item.isDestructive(), item.action() == MessageAction::Delete);
        }
    }

    void everyIconExistsInTheIconFont()
    {
        const QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("Material Icons")));
        // When the family is missing, font matching returns a substitute, whose glyphs would say
        // nothing about these icons. The name check tells the two cases apart.
        if (font.familyName() != QLatin1String("Material Icons")) {
            QSKIP("the Material Icons font is not installed");
        }
        auto items = buildMessageActions({.canCopy = true, .canEdit = true, .canForward = true, .canNote = true,
                                          .canSave = true, .canTakeTask = true, .canTask = true,
                                          .canTranscribe = true},
                                         MessageTextLanguage::english);
        // The first list holds Pin Message, so a second one is needed to reach the icon of Unpin
        // Message.
        items.append(buildMessageActions({.isPinned = true}, MessageTextLanguage::english));
        for (const ActionItem &item : items) {
            // Only the first UTF-16 unit of the icon is looked up.
            QVERIFY2(font.supportsCharacter(item.icon().at(0)), qPrintable(item.label()));
        }
    }

    void quickReactionsAreSevenInOrder()
    {
        QCOMPARE(quickReactions().size(), 7);
        QCOMPARE(quickReactions().first(), QStringLiteral("\U0001F44D"));
        // The heart is followed by U+FE0F, which asks for the coloured emoji form. The comparison
        // is exact, so dropping the selector fails here.
        QCOMPARE(quickReactions().at(1), QStringLiteral("\u2764\uFE0F"));
        QCOMPARE(quickReactions().last(), QStringLiteral("\U0001F64F"));
    }

    void overlayPlacesBarMenuAndPreviewArea_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<int>("actions");
        QTest::addColumn<double>("areaTop");
        QTest::addColumn<double>("areaHeight");
        // Four actions take 216 and twelve take 600, which is 48 for each action plus 24. The area
        // starts 42 below the top inset, and 58 more is reserved, leaving 800 - 216 - 58 = 526.
        QTest::newRow("roomy") << 800.0 << 0.0 << 0.0 << 4 << 42.0 << 800.0 - 216 - 58;
        QTest::newRow("insets") << 800.0 << 20.0 << 10.0 << 12 << 62.0 << 800.0 - 30 - 600 - 58;
        // 300 - 600 - 58 is negative, so the height is held at 0.
        QTest::newRow("too short") << 300.0 << 0.0 << 0.0 << 12 << 42.0 << 0.0;
    }
    void overlayPlacesBarMenuAndPreviewArea()
    {
        QFETCH(double, height);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(int, actions);
        QFETCH(double, areaTop);
        QFETCH(double, areaHeight);
        const ActionOverlayLayout layout(QSizeF(400, height), {top, bottom}, actions);
        QCOMPARE(layout.reactionBarTop(), top + 8);
        QCOMPARE(layout.menuBottomMargin(), bottom + 8);
        QCOMPARE(layout.previewArea().top(), areaTop);
        QCOMPARE(layout.previewArea().height(), areaHeight);
    }

    void bubbleScalesDownButNeverUp()
    {
        const ActionOverlayLayout layout(QSizeF(400, 800), {}, 4); // area 384 wide after padding, 526 high
        QCOMPARE(layout.bubbleScale(QSizeF(200, 100)), 1.0);
        // 526 / 1052 = 0.5, so the height decides here. In the next check the width does: 384 /
        // 768 = 0.5. The first bubble would fit at 1.92, but the scale is capped at 1.
        QCOMPARE(layout.bubbleScale(QSizeF(200, 1052)), 0.5);
        QCOMPARE(layout.bubbleScale(QSizeF(768, 100)), 0.5);
        // Twelve actions leave no height at all, so the scale becomes 0 and not a negative number.
        const ActionOverlayLayout tooShort(QSizeF(400, 100), {}, 12);
        QCOMPARE(tooShort.bubbleScale(QSizeF(200, 100)), 0.0);
    }
};

TALVO_TEST_MAIN(TestMessageActions)
#include "tst_messageactions.moc"
