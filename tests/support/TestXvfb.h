#pragma once

#include <QProcess>
#include <QString>

// An Xvfb server of a test's own at 1920x1080 (or the size given) with 24-bit colour, on the first
// free display number (Xvfb -displayfd reports it). Stopped by its pid when the test stops it or goes
// away.
class TestXvfb
{
public:
    static constexpr int width = 1920;
    static constexpr int height = 1080;

    TestXvfb() = default;
    TestXvfb(int screenWidth, int screenHeight) : _screenWidth(screenWidth), _screenHeight(screenHeight) {}
    ~TestXvfb();
    TestXvfb(const TestXvfb &) = delete;
    TestXvfb &operator=(const TestXvfb &) = delete;

    // Starts the server and waits until it accepts clients; false when it did not come up.
    bool start();
    void stop();
    bool isRunning() const { return _process.state() == QProcess::Running; }
    // ":<number>", for DISPLAY.
    const QString &displayName() const { return _displayName; }
    QString output() const { return _output; }
    int screenWidth() const { return _screenWidth; }
    int screenHeight() const { return _screenHeight; }

private:
    QProcess _process;
    QString _displayName;
    QString _output;
    int _screenWidth = width;
    int _screenHeight = height;
};
