#include "support/RecordingHostChannel.h"

RecordingHostChannel::RecordingHostChannel(const QString &name)
{
    _channel = std::make_shared<HostMethodChannel>(
        name, [state = _state](const QString &method, const QVariant &argument) -> QVariant {
            state->calls.append({method, argument});
            if (!state->failure.isEmpty()) {
                throw HostMethodException(state->failure);
            }
            return state->results.value(method);
        });
}

QList<QVariantMap> RecordingHostChannel::argumentsOf(const QString &method) const
{
    QList<QVariantMap> arguments;
    for (const Call &call : _state->calls) {
        if (call.method == method) {
            arguments.append(call.argument.toMap());
        }
    }
    return arguments;
}
