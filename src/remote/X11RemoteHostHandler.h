#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class X11InputInjector;

// The methods of the remote channel ("talvo.desktop_remote/methods") on an X display:
// "injectMouseEvent" (moves to "x", "y", then presses, releases or turns the wheel by eventType),
// "injectKeyEvent", "configureHostCompanionInput" (nothing to configure here) and "toggleFullscreen".
// A HostMethodChannel handler; a malformed argument is a host failure.
class X11RemoteHostHandler
{
public:
    explicit X11RemoteHostHandler(std::shared_ptr<X11InputInjector> injector);

    QVariant operator()(const QString &method, const QVariant &argument) const;

private:
    void _injectMouseEvent(const QVariantMap &event) const;
    void _injectKeyEvent(const QVariantMap &event) const;

    std::shared_ptr<X11InputInjector> _injector;
};
