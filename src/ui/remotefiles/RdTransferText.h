#pragma once

#include "remote/RdFileTransferSnapshot.h"

#include <QString>

#include <chrono>

// How the file manager writes byte counts, times left and a transfer's statistics line.
namespace RdTransferText {

// "0 B" below one byte; else in B, KB, MB, GB or TB (steps of 1024), one decimal below 100 except
// for bytes: 1536 gives "1.5 KB", 150000 gives "146 KB".
QString formatBytes(double bytes);
// Whole minutes and seconds: "45s", "3m 05s", "60m 00s".
QString formatEta(std::chrono::milliseconds left);
// "1.5 MB of 10.0 MB • 512 KB/s • ETA 17s" at the given time, unknown parts as "—"; the
// connecting words in the active language. A transfer that has ended, or has all its bytes, has no
// time left to tell: its line ends after the rate.
QString statistics(const RdFileTransferSnapshot &transfer, qint64 nowMs);

// The path with a zero-width space after each separator, so that a wrapping text breaks it between
// folders rather than inside a name.
QString breakablePath(const QString &path);

} // namespace RdTransferText
