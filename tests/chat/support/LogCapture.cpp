/*
 * Diverts Qt's log messages into a list through a process-wide message handler, and answers
 * queries by category and by prefix.
 */
#include "support/LogCapture.h"

namespace {

LogCapture *&active()
{
    static LogCapture *capture = nullptr;
    return capture;
}

} // namespace

LogCapture::LogCapture()
{
    // Set before the handler is installed, so that the first message already finds its capture.
    // The destructor goes the other way round: it restores the previous handler, then clears the
    // pointer.
    active() = this;
    _previous = qInstallMessageHandler(&LogCapture::_handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(_previous);
    active() = nullptr;
}

void LogCapture::_handle(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (LogCapture *capture = active()) {
        capture->_lines.append({QString::fromLatin1(context.category ? context.category : "default"), message});
    }
}

QStringList LogCapture::lines(const QString &category) const
{
    QStringList found;
    for (const auto &[lineCategory, line] : _lines) {
        if (lineCategory == category) {
            found.append(line);
        }
    }
    return found;
}

QStringList LogCapture::linesStartingWith(const QString &category, const QString &start) const
{
    QStringList found;
    for (const QString &line : lines(category)) {
        if (line.startsWith(start)) {
            found.append(line);
        }
    }
    return found;
}
