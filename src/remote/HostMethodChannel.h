#pragma once

#include "platform/TalvoError.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

// The channel has no handler for the method: the host code is absent, or does not know the method.
class HostChannelMissingException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};

// The host code took the call and failed.
class HostMethodException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};

// One named call channel to the program's own host code: a method name and one argument in, one
// result or a failure out. Values are QVariants of the channel's kinds: null, bool, integers, reals,
// QString, QByteArray, QVariantList and QVariantMap with text keys. The two failures a caller tells
// apart are HostChannelMissingException (no handler, or a handler that does not know the method)
// and HostMethodException (the host code failed); anything else a handler throws passes through.
// Event loop thread only.
class HostMethodChannel
{
public:
    // Answers one call; throws as above. A handler that does not know the method calls notImplemented().
    using Handler = std::function<QVariant(const QString &method, const QVariant &argument)>;

    explicit HostMethodChannel(QString name, Handler handler = {});

    const QString &name() const { return _name; }
    bool hasHandler() const { return bool(_handler); }
    // Replaces the handler; an empty one leaves the channel missing.
    void setHandler(Handler handler) { _handler = std::move(handler); }

    QCoro::Task<QVariant> invoke(QString method, QVariant argument = {}) const;

    // For handlers: the failure of a method the handler does not know.
    [[noreturn]] static void notImplemented(const QString &channel, const QString &method);

private:
    QString _name;
    Handler _handler;
};
