#pragma once

#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

// Upload: viewer to host; download: host to viewer.
enum class RdFileTransferDirection { upload, download };

enum class RdFileTransferState { preparing, running, completed, failed };

// Where one file copy of a viewer stands, replaced whole on every change. Immutable.
struct RdFileTransferSnapshot
{
    RdFileTransferDirection direction = RdFileTransferDirection::upload;
    RdFileTransferState state = RdFileTransferState::preparing;
    QString name;
    // 0 until learned.
    qint64 size = 0;
    // Bytes of the file at the target so far, from the file's start.
    qint64 offset = 0;
    // The local file of an upload, the remote file of a download.
    std::optional<QString> sourcePath;
    // The target folder, or the target file once known.
    std::optional<QString> targetPath;
    // The failure text, or a status text.
    std::optional<QString> message;
    std::optional<qint64> startedAtMs;

    // Bytes per second since the start; none before a byte moved or in the first millisecond.
    std::optional<double> bytesPerSecond(qint64 nowMs) const;
    // Time left at that rate, to the millisecond; none once the size is reached.
    std::optional<std::chrono::milliseconds> eta(qint64 nowMs) const;

    bool isFinished() const { return state == RdFileTransferState::completed || state == RdFileTransferState::failed; }

    friend bool operator==(const RdFileTransferSnapshot &, const RdFileTransferSnapshot &) = default;
};

Q_DECLARE_METATYPE(RdFileTransferSnapshot)
