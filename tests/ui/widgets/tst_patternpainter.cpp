/*
 * Pins down fixed values of the background pattern: the size of the shape table, a few of its
 * entries, and the shape opacity for each theme.
 */
#include "support/TestRegistry.h"
#include "ui/widgets/PatternPainter.h"

#include <QTest>

class TestPatternPainter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableHoldsTwentySixShapesCyclingThroughTheKinds()
    {
        const auto &shapes = PatternPainter::shapes();
        QCOMPARE(shapes.size(), 26);
        QCOMPARE(shapes[13].kind, PatternPainter::ShapeKind::roundedSquare); // the 14th shape
        // Index 25 is 12 places after index 13, so the kinds repeat with a period that divides 12.
        QCOMPARE(shapes[25].kind, PatternPainter::ShapeKind::roundedSquare);
        QCOMPARE(shapes[24].x, 0.42);
        QCOMPARE(shapes[24].size, 7.0);
    }

    void darkThemeDrawsFainterShapes()
    {
        QCOMPARE(PatternPainter::shapeOpacity(true), 0.03);
        QCOMPARE(PatternPainter::shapeOpacity(false), 0.35);
    }
};

TALVO_TEST_GUILESS_MAIN(TestPatternPainter)
#include "tst_patternpainter.moc"
