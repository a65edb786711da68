#pragma once

#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The faint shapes over the chat background's gradient: a fixed table of 26 circles, rounded squares
// and triangles placed by fractions of the item's size, in white at an opacity that depends on the
// theme's darkness. Sizes are logical pixels and do not scale with the item.
class PatternPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    // Dark theme: fainter shapes.
    Q_PROPERTY(bool isDark READ isDark WRITE setIsDark NOTIFY isDarkChanged)

public:
    enum class ShapeKind : quint8 { circle, roundedSquare, triangle };

    struct Shape
    {
        double x;    // centre as a fraction of the width
        double y;    // centre as a fraction of the height
        double size; // radius, half side or triangle extent in logical pixels
        ShapeKind kind;
    };

    explicit PatternPainter(QQuickItem *parent = nullptr);

    static const QList<Shape> &shapes();
    static double shapeOpacity(bool isDark);

    bool isDark() const { return _isDark; }
    void setIsDark(bool isDark);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void isDarkChanged();

private:
    bool _isDark = false;
};
