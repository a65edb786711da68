#include "support/ScopedEnv.h"

#include <QtGlobal>

ScopedEnv::ScopedEnv(const char *name, const std::optional<QByteArray> &value)
    : _name(name), _hadPrevious(qEnvironmentVariableIsSet(name)), _previous(qgetenv(name))
{
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

ScopedEnv::~ScopedEnv()
{
    if (_hadPrevious) {
        qputenv(_name, _previous);
    } else {
        qunsetenv(_name);
    }
}

std::optional<QByteArray> ScopedEnv::valueOf(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QByteArray>(text.toUtf8());
}
