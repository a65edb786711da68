/*
 * Encodes a text with libqrencode when it is set and keeps the result as one bit per module, row
 * by row. Painting only reads these bits: dots for the dark modules outside the finder patterns,
 * then the three finders drawn as whole shapes. A width of 0 marks that there is no code, and dark
 * may be asked only for coordinates below the width.
 */
#include "ui/settings/ContactQrCode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace {

constexpr int finderSize = 7;

} // namespace

ContactQrCode::ContactQrCode(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ContactQrCode::setText(const QString &text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    // Reset first, so an empty text or a failed encoding leaves no remains of the former code.
    _width = 0;
    _bits.clear();
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.isEmpty()) {
        // Version 0 lets the library choose the smallest size that fits. It returns null on
        // failure, and its result has to be released with QRcode_free.
        const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
        if (code) {
            _width = code->width;
            _bits.resize(_width * _width);
            for (int i = 0; i < _width * _width; ++i) {
                // The lowest bit of each byte is the module's colour; the higher bits carry other
                // information about the module.
                _bits.setBit(i, code->data[i] & 1);
            }
        }
    }
    Q_EMIT textChanged();
    update();
}

bool ContactQrCode::_inFinder(int x, int y) const
{
    const auto inBox = [](int px, int py, int left, int top) {
        return px >= left && px < left + finderSize && py >= top && py < top + finderSize;
    };
    // The bottom right corner has no finder. At a width of 25 the right-hand box covers columns 18
    // to 24.
    return inBox(x, y, 0, 0) || inBox(x, y, _width - finderSize, 0) || inBox(x, y, 0, _width - finderSize);
}

void ContactQrCode::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    painter->fillRect(QRectF(0, 0, side, side), Qt::white);
    if (_width == 0) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // The margin counts on both sides: 25 modules make 29 units, so a side of 290 gives a unit of
    // 10 and an origin of 20.
    const qreal unit = side / (_width + 2 * marginModules);
    const qreal origin = marginModules * unit;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(moduleColour));
    for (int y = 0; y < _width; ++y) {
        for (int x = 0; x < _width; ++x) {
            if (dark(x, y) && !_inFinder(x, y)) {
                // The inset of 0.08 on each side leaves a dot 0.84 of a module wide, so neighbours
                // do not touch.
                painter->drawEllipse(QRectF(origin + x * unit, origin + y * unit, unit, unit).adjusted(
                    unit * 0.08, unit * 0.08, -unit * 0.08, -unit * 0.08));
            }
        }
    }
    const QColor finder = QColor::fromRgba(finderColour);
    const QPoint corners[] = {{0, 0}, {_width - finderSize, 0}, {0, _width - finderSize}};
    for (const QPoint corner : corners) {
        const QRectF box(origin + corner.x() * unit, origin + corner.y() * unit, finderSize * unit, finderSize * unit);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(finder, unit));
        // A pen is centred on its path, so the half-unit inset keeps the one-module ring inside
        // the 7-module box.
        painter->drawEllipse(box.adjusted(unit / 2, unit / 2, -unit / 2, -unit / 2));
        painter->setPen(Qt::NoPen);
        painter->setBrush(finder);
        // Two modules off each side leave a disc 3 wide, with a one-module gap to the ring.
        painter->drawEllipse(box.adjusted(2 * unit, 2 * unit, -2 * unit, -2 * unit));
    }
}
