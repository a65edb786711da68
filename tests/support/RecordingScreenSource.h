#pragma once

#include "remote/RdScreenSource.h"

#include <memory>

class LocalMediaStream;

// Screens of another source, with the last capture it made at hand for the test to look at.
class RecordingScreenSource : public RdScreenSource
{
public:
    explicit RecordingScreenSource(std::shared_ptr<RdScreenSource> source) : _source(std::move(source)) {}

    QList<RdScreen> screens() override { return _source->screens(); }
    QCoro::Task<RdScreenCapture> capture(RdScreen screen) override;

    // The last capture made, while it exists.
    std::shared_ptr<LocalMediaStream> lastCapture() const { return _last.lock(); }

private:
    std::shared_ptr<RdScreenSource> _source;
    std::weak_ptr<LocalMediaStream> _last;
};
