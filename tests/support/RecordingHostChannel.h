#pragma once

#include "remote/HostMethodChannel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

// A host code channel of a test's own: it records every call and answers as the test says (a
// result per method, null by default), fails as the host code would, or goes missing.
class RecordingHostChannel
{
public:
    struct Call
    {
        QString method;
        QVariant argument;
    };

    explicit RecordingHostChannel(const QString &name = QStringLiteral("test/methods"));

    std::shared_ptr<HostMethodChannel> channel() const { return _channel; }
    const QList<Call> &calls() const { return _state->calls; }
    // The arguments of the calls of one method, oldest first.
    QList<QVariantMap> argumentsOf(const QString &method) const;

    void answer(const QString &method, const QVariant &result) { _state->results.insert(method, result); }
    // Every call fails in the host code (recorded all the same).
    void failWith(const QString &text) { _state->failure = text; }
    // No handler any more: calls fail as a missing channel and are not recorded.
    void goMissing() { _channel->setHandler({}); }

private:
    struct State
    {
        QList<Call> calls;
        QHash<QString, QVariant> results;
        QString failure;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
    std::shared_ptr<HostMethodChannel> _channel;
};
