#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Sets (or, given nothing, unsets) an environment variable for one scope and puts the previous state back.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const std::optional<QByteArray> &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    // The value a test row's text stands for: a null text unsets the variable.
    static std::optional<QByteArray> valueOf(const QString &text);

private:
    const char *_name;
    bool _hadPrevious;
    QByteArray _previous;
};
