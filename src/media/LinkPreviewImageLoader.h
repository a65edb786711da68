#pragma once

#include "net/GuardedWebFetch.h"

#include <QImage>
#include <QSize>
#include <QUrl>

#include <QCoroTask>

#include <optional>

// Loads a picture from the network for a link preview card (a link to an image, or a thumbnail a
// lookup found) through GuardedWebFetch: public addresses only, at most three redirects, each
// rechecked, 3 s time-outs, at most 10 MiB, image content types only. The picture is decoded on a
// worker thread at the size it is drawn at. Any failure gives none.
class LinkPreviewImageLoader
{
public:
    static constexpr qint64 maxImageBytes = 10 * 1024 * 1024;

    explicit LinkPreviewImageLoader(GuardedWebFetch fetch);

    // `box`: the pixel size the picture covers; empty decodes at the picture's own size.
    QCoro::Task<std::optional<QImage>> load(QUrl url, QSize box) const;

private:
    GuardedWebFetch _fetch;
};
