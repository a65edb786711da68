/*
 * Checks the box MediaLayout gives a picture or video. Each row carries a source size, a width
 * limit and the expected box, and the two sides are compared separately, so a failure tells which
 * one is off.
 */
#include "support/TestRegistry.h"
#include "ui/message/MediaLayout.h"

#include <QTest>

class TestMediaLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void previewBoxKeepsTheRatioWithinItsBounds_data()
    {
        QTest::addColumn<QSizeF>("source");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QSizeF>("box");
        QTest::newRow("square") << QSizeF(1000, 1000) << 300.0 << QSizeF(260, 260);
        // At 260 wide this source would be 325 high. The height stops at 320, and the width
        // follows as 320 * 4 / 5 = 256.
        QTest::newRow("4:5 portrait") << QSizeF(4, 5) << 260.0 << QSizeF(256, 320);
        QTest::newRow("16:9 video") << QSizeF(16, 9) << 400.0 << QSizeF(260, 146.25);
        QTest::newRow("1:10 strip") << QSizeF(1, 10) << 260.0 << QSizeF(32, 320);
        QTest::newRow("very wide stays at the width limit") << QSizeF(10, 1) << 260.0 << QSizeF(260, 26);
        // 0.72 * 150 is 108, but the limit never drops below 110.
        QTest::newRow("narrow view still allows 110") << QSizeF(1, 1) << 0.72 * 150 << QSizeF(110, 110);
        QTest::newRow("zero sides count as 1") << QSizeF(0, -3) << 260.0 << QSizeF(260, 260);
    }
    void previewBoxKeepsTheRatioWithinItsBounds()
    {
        QFETCH(QSizeF, source);
        QFETCH(double, maxWidth);
        QFETCH(QSizeF, box);
        const QSizeF size = MediaLayout::layoutSizeFor(source, maxWidth);
        QCOMPARE(size.width(), box.width());
        QCOMPARE(size.height(), box.height());
    }

    void maximumIsPartOfTheViewWidth() { QCOMPARE(MediaLayout::maxWidthForView(500), 360.0); }
};

TALVO_TEST_GUILESS_MAIN(TestMediaLayout)
#include "tst_medialayout.moc"
