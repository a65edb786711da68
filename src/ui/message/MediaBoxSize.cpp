/*
 * Both getters run the full layout rule on each read and keep one dimension, caching nothing.
 */
#include "ui/message/MediaBoxSize.h"

#include "ui/message/MediaLayout.h"

double MediaBoxSize::width() const
{
    return MediaLayout::layoutSizeFor({_sourceWidth, _sourceHeight}, _maxWidth).width();
}

double MediaBoxSize::height() const
{
    return MediaLayout::layoutSizeFor({_sourceWidth, _sourceHeight}, _maxWidth).height();
}
