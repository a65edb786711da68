#pragma once

#include "transcription/LocalTranscriptionModelPaths.h"
#include "transcription/SherpaOnnxCApi.h"

#include <QByteArray>

#include <deque>

// The offline recogniser's configuration for one model set: Russian-ready greedy decoding on the
// CPU, and the model part built from the set's files. Owns the texts the C structure points into,
// so it is neither copied nor moved.
class OfflineRecognizerConfig
{
public:
    OfflineRecognizerConfig(const LocalTranscriptionModelPaths &modelPaths, int processorCount);
    OfflineRecognizerConfig(const OfflineRecognizerConfig &) = delete;
    OfflineRecognizerConfig &operator=(const OfflineRecognizerConfig &) = delete;

    const SherpaOnnxOfflineRecognizerConfig &get() const { return _config; }

    // Half the machine on small machines, never more than four threads.
    static int threadCountFor(int processorCount) { return processorCount <= 4 ? 2 : 4; }

private:
    void _buildOfflineModelConfig(const LocalTranscriptionModelPaths &modelPaths, int processorCount);
    const char *_text(const QString &text);

    std::deque<QByteArray> _texts;
    SherpaOnnxOfflineRecognizerConfig _config{};
};
