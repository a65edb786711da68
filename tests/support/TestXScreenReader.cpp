#include "support/TestXScreenReader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct TestXScreenReader::Connection
{
    Display *display = nullptr;
};

TestXScreenReader::TestXScreenReader(const QString &displayName) : _x(std::make_unique<Connection>())
{
    _x->display = XOpenDisplay(displayName.toLocal8Bit().constData());
}

TestXScreenReader::~TestXScreenReader()
{
    if (_x->display) {
        XCloseDisplay(_x->display);
    }
}

bool TestXScreenReader::isOpen() const
{
    return _x->display != nullptr;
}

QRgb TestXScreenReader::pixelAt(QPoint point) const
{
    XImage *image = XGetImage(_x->display, DefaultRootWindow(_x->display), point.x(), point.y(), 1, 1, AllPlanes,
                              ZPixmap);
    if (!image) {
        return 0;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // A 24-bit TrueColor visual: red, green and blue from high to low.
    return qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
}
