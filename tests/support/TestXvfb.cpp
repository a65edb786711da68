#include "support/TestXvfb.h"

#include "support/TestChildProcess.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Reads what Xvfb writes to its -displayfd: the display number and a line break, once it is ready.
QString readDisplayNumber(int fd, const QDeadlineTimer &deadline)
{
    QByteArray text;
    while (!text.contains('\n') && !deadline.hasExpired()) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, int(std::min<qint64>(deadline.remainingTime(), 500))) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        text.append(buffer, count);
    }
    return text.contains('\n') ? QString::fromLatin1(text.trimmed()) : QString();
}

} // namespace

TestXvfb::~TestXvfb()
{
    stop();
}

bool TestXvfb::start()
{
    int fds[2];
    // The write end stays open across exec for Xvfb; the read end is ours alone.
    if (::pipe(fds) != 0) {
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    TestChildProcess::prepare(_process, _output);
    _process.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(_screenWidth).arg(_screenHeight), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-noreset")});
    const bool started = _process.waitForStarted(5000);
    ::close(fds[1]);
    const QString number = started ? readDisplayNumber(fds[0], QDeadlineTimer(15000)) : QString();
    ::close(fds[0]);
    if (number.isEmpty()) {
        stop();
        return false;
    }
    _displayName = QLatin1Char(':') + number;
    return true;
}

void TestXvfb::stop()
{
    TestChildProcess::stop(_process);
}
