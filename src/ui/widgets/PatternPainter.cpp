/*
 * Paints a fixed pattern of translucent white shapes. The placement table is turned once into a
 * list that all painters share; paint places each centre by the item's current width and height.
 * Switching isDark changes the fill's opacity and schedules a repaint.
 */
#include "ui/widgets/PatternPainter.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Position and size only; the kind follows the shape's place in the table (circle, square, triangle, ...).
struct Placement
{
    double x;
    double y;
    double size;
};

constexpr Placement placements[] = {
    {0.05, 0.08, 6}, {0.15, 0.22, 5}, {0.28, 0.05, 7}, {0.35, 0.35, 4}, {0.48, 0.15, 6}, {0.55, 0.42, 5},
    {0.65, 0.08, 4}, {0.72, 0.28, 7}, {0.85, 0.18, 5}, {0.92, 0.38, 6}, {0.08, 0.52, 5}, {0.22, 0.65, 6},
    {0.38, 0.58, 4}, {0.52, 0.72, 7}, {0.68, 0.55, 5}, {0.78, 0.68, 6}, {0.88, 0.58, 4}, {0.12, 0.82, 7},
    {0.32, 0.78, 5}, {0.48, 0.88, 6}, {0.62, 0.82, 4}, {0.82, 0.85, 5}, {0.95, 0.75, 6}, {0.18, 0.95, 4},
    {0.42, 0.95, 7}, {0.72, 0.92, 5},
};

// The kind is the index modulo 3, cast to ShapeKind, so it relies on the order of that
// enumeration. Inserting an entry in the table shifts the kind of every entry after it.
QList<PatternPainter::Shape> buildShapes()
{
    QList<PatternPainter::Shape> shapes;
    int index = 0;
    for (const Placement &placement : placements) {
        shapes.append({placement.x, placement.y, placement.size, PatternPainter::ShapeKind(index % 3)});
        ++index;
    }
    return shapes;
}

} // namespace

PatternPainter::PatternPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

const QList<PatternPainter::Shape> &PatternPainter::shapes()
{
    // Built on the first call; initialisation of a local static is thread-safe, which matters
    // because Qt Quick may call paint on its render thread.
    static const QList<Shape> table = buildShapes();
    return table;
}

double PatternPainter::shapeOpacity(bool isDark)
{
    return isDark ? 0.03 : 0.35;
}

void PatternPainter::setIsDark(bool isDark)
{
    // An unchanged value neither emits the signal nor costs a repaint.
    if (isDark == _isDark) {
        return;
    }
    _isDark = isDark;
    Q_EMIT isDarkChanged();
    update();
}

void PatternPainter::paint(QPainter *painter)
{
    QColor fill(Qt::white);
    fill.setAlphaF(float(shapeOpacity(_isDark)));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    const double w = width();
    const double h = height();
    for (const Shape &shape : shapes()) {
        // In an item of 400 x 800 the first entry, 0.05 and 0.08, is centred at (20, 64).
        const QPointF centre(shape.x * w, shape.y * h);
        const double s = shape.size;
        switch (shape.kind) {
        case ShapeKind::circle:
            painter->drawEllipse(centre, s, s);
            break;
        case ShapeKind::roundedSquare:
            // The size is half the side: 5 gives a 10 x 10 square with a corner radius of 1.5.
            painter->drawRoundedRect(QRectF(centre.x() - s, centre.y() - s, 2 * s, 2 * s), 0.3 * s, 0.3 * s);
            break;
        case ShapeKind::triangle: {
            // The top corner lies s above the centre and the other two half of s below it; 0.87
            // approximates the sine of 60 degrees, so the triangle is nearly equilateral.
            const QPointF corners[] = {{centre.x(), centre.y() - s},
                                       {centre.x() + 0.87 * s, centre.y() + 0.5 * s},
                                       {centre.x() - 0.87 * s, centre.y() + 0.5 * s}};
            painter->drawPolygon(corners, 3);
            break;
        }
        }
    }
}
