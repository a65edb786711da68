#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// What the platform reads from a video file.
struct AndroidVideoMetadata
{
    int width = 0;
    int height = 0;
    qint64 durationMs = 0;
};

// The outcome of compressing a video: without compression the caller keeps its own file.
struct AndroidVideoCompressionResult
{
    bool compressed = false;
    QString filePath;
};

// Android's media functions. Inert here: no metadata, nothing compressed.
class AndroidMediaBridge
{
public:
    static AndroidMediaBridge &instance();

    QCoro::Task<std::optional<AndroidVideoMetadata>> readVideoMetadata(QString filePath);
    // Reports the given file as not compressed.
    QCoro::Task<AndroidVideoCompressionResult> compressVideo(QString filePath, bool force = false);

private:
    AndroidMediaBridge() = default;
};
