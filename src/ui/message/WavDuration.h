#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// How long a WAV file plays, from its header: the data chunk's size over the byte rate of its
// format chunk. A recording whose header was never completed (a data size of 0 or past the file's
// end) counts the bytes the file holds after the data chunk's start.
namespace WavDuration {

// None for a file that cannot be read or is not a PCM-style WAV with a byte rate.
std::optional<qint64> ofFile(const QString &path);

} // namespace WavDuration
