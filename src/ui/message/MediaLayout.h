#pragma once

#include <QSizeF>

// The box an image or video preview takes in a bubble, from the media's pixel size: its width
// between 110 and 260 (and at most the given maximum), its height between 110 and 320, keeping the
// aspect ratio wherever the bounds allow.
namespace MediaLayout {

// The preview's maximum width for a conversation view of this width (72 % of it).
double maxWidthForView(double viewWidth);

QSizeF layoutSizeFor(QSizeF source, double maxWidth);

} // namespace MediaLayout
