#pragma once

#include "protocol/ServerDefaults.h"

#include <QByteArray>
#include <QtGlobal>

// The run command leaves TALVO_STUN_URL unset, whatever the benchmark script sets: while one of
// these lives, neither is it here.
class EnvironmentAsRun
{
public:
    EnvironmentAsRun() : _stun(qgetenv("TALVO_STUN_URL")), _had(qEnvironmentVariableIsSet("TALVO_STUN_URL"))
    {
        qunsetenv("TALVO_STUN_URL");
        ServerDefaults::resetCachedEnvironmentForTesting();
    }
    ~EnvironmentAsRun()
    {
        if (_had) {
            qputenv("TALVO_STUN_URL", _stun);
        }
        ServerDefaults::resetCachedEnvironmentForTesting();
    }
    EnvironmentAsRun(const EnvironmentAsRun &) = delete;
    EnvironmentAsRun &operator=(const EnvironmentAsRun &) = delete;

private:
    QByteArray _stun;
    bool _had;
};
