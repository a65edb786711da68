#include "calls/rtc/VideoFramePool.h"

#include <QMatrix4x4>
#include <QVideoFrameFormat>
#include <QtMultimedia/qtmultimediaversion.h>

#include <limits>
#include <mutex>
#include <new>
#include <vector>

// A frame over memory of its own needs QVideoFrame's buffer interface, which Qt 6.4 uses in its
// public constructor QVideoFrame(QAbstractVideoBuffer *, const QVideoFrameFormat &) and exports,
// but declares only in a header it does not install. Declared here as the library has it: the
// virtual functions in its order, the same map data. Later Qt versions publish a different
// interface, hence the version check.
static_assert(QTMULTIMEDIA_VERSION >= QT_VERSION_CHECK(6, 4, 0) && QTMULTIMEDIA_VERSION < QT_VERSION_CHECK(6, 5, 0),
              "the video buffer interface below is Qt Multimedia 6.4's");

QT_BEGIN_NAMESPACE

class QRhi;
class QRhiTexture;

class QVideoFrameTextures
{
public:
    virtual ~QVideoFrameTextures() {}
    virtual QRhiTexture *texture(uint plane) const = 0;
};

class Q_MULTIMEDIA_EXPORT QAbstractVideoBuffer
{
public:
    QAbstractVideoBuffer(QVideoFrame::HandleType type, QRhi *rhi = nullptr);
    virtual ~QAbstractVideoBuffer();

    struct MapData
    {
        int nPlanes = 0;
        int bytesPerLine[4] = {};
        uchar *data[4] = {};
        int size[4] = {};
    };

    virtual QVideoFrame::MapMode mapMode() const = 0;
    virtual MapData map(QVideoFrame::MapMode mode) = 0;
    virtual void unmap() = 0;
    virtual std::unique_ptr<QVideoFrameTextures> mapTextures(QRhi *) { return {}; }
    virtual quint64 textureHandle(int) const { return 0; }
    virtual QMatrix4x4 externalTextureMatrix() const { return {}; }

protected:
    QVideoFrame::HandleType m_type;
    QRhi *m_rhi = nullptr;

private:
    Q_DISABLE_COPY(QAbstractVideoBuffer)
};

QT_END_NAMESPACE

using Block = std::unique_ptr<uchar[]>;

struct VideoFramePool::Shelf
{
    std::mutex mutex;
    // The size last asked for: the only size kept.
    QSize size;
    std::vector<Block> spares;
    // Cleared when the pool goes: memory that comes back after is freed.
    bool open = true;

    void giveBack(Block block, QSize blockSize)
    {
        const std::lock_guard lock(mutex);
        if (open && blockSize == size && int(spares.size()) < spareLimit) {
            spares.push_back(std::move(block));
        }
        // Otherwise the block is freed on return, after the lock.
    }
};

namespace {

// One frame's pixels, packed rows of 4 bytes a pixel; back to the shelf when the frame goes.
class PooledBuffer final : public QAbstractVideoBuffer
{
public:
    PooledBuffer(Block block, QSize size, std::shared_ptr<VideoFramePool::Shelf> shelf)
        : QAbstractVideoBuffer(QVideoFrame::NoHandle), _block(std::move(block)), _size(size), _shelf(std::move(shelf))
    {}

    ~PooledBuffer() override { _shelf->giveBack(std::move(_block), _size); }

    QVideoFrame::MapMode mapMode() const override { return _mode; }

    // QVideoFrame counts nested read-only maps itself and maps its buffer once.
    MapData map(QVideoFrame::MapMode mode) override
    {
        MapData mapped;
        if (_mode != QVideoFrame::NotMapped || mode == QVideoFrame::NotMapped) {
            return mapped;
        }
        _mode = mode;
        mapped.nPlanes = 1;
        mapped.bytesPerLine[0] = _size.width() * 4;
        mapped.data[0] = _block.get();
        mapped.size[0] = mapped.bytesPerLine[0] * _size.height();
        return mapped;
    }

    void unmap() override { _mode = QVideoFrame::NotMapped; }

private:
    Block _block;
    QSize _size;
    std::shared_ptr<VideoFramePool::Shelf> _shelf;
    QVideoFrame::MapMode _mode = QVideoFrame::NotMapped;
};

} // namespace

VideoFramePool::VideoFramePool() : _shelf(std::make_shared<Shelf>()) {}

VideoFramePool::~VideoFramePool()
{
    std::vector<Block> unused;
    const std::lock_guard lock(_shelf->mutex);
    _shelf->open = false;
    unused.swap(_shelf->spares);
}

QVideoFrame VideoFramePool::take(QSize size)
{
    if (size.isEmpty() || qint64(size.width()) * size.height() * 4 > std::numeric_limits<int>::max()) {
        return {};
    }
    Block block;
    std::vector<Block> outdated;
    {
        const std::lock_guard lock(_shelf->mutex);
        if (_shelf->size != size) {
            _shelf->size = size;
            outdated.swap(_shelf->spares);
        } else if (!_shelf->spares.empty()) {
            block = std::move(_shelf->spares.back());
            _shelf->spares.pop_back();
        }
    }
    if (!block) {
        // On GStreamer's threads a failed allocation skips the frame rather than ending the process.
        block.reset(new (std::nothrow) uchar[std::size_t(size.width()) * std::size_t(size.height()) * 4]);
        if (!block) {
            return {};
        }
    }
    return QVideoFrame(new PooledBuffer(std::move(block), size, _shelf),
                       QVideoFrameFormat(size, QVideoFrameFormat::Format_RGBA8888));
}

int VideoFramePool::spareCount() const
{
    const std::lock_guard lock(_shelf->mutex);
    return int(_shelf->spares.size());
}
