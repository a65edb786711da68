#pragma once

#include <QPoint>
#include <QRgb>
#include <QString>

#include <memory>

// Reads back what an X display shows (XGetImage of the root window), without a window of its own
// over the screen: for finding what another client drew there.
class TestXScreenReader
{
public:
    explicit TestXScreenReader(const QString &displayName);
    ~TestXScreenReader();
    TestXScreenReader(const TestXScreenReader &) = delete;
    TestXScreenReader &operator=(const TestXScreenReader &) = delete;

    bool isOpen() const;
    // The colour the screen shows at the point.
    QRgb pixelAt(QPoint point) const;

    struct Connection;

private:
    std::unique_ptr<Connection> _x;
};
