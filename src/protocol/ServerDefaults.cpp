#include "protocol/ServerDefaults.h"

#include "platform/IntegerText.h"
#include "protocol/AccountSession.h"

#include <optional>

namespace ServerDefaults {

namespace {

struct EnvironmentValues
{
    QString serverHost;
    int serverPort = defaultServerPort;
    QString updateBaseUrl;
    std::optional<QString> stunServerUrl;
};

std::optional<EnvironmentValues> &cachedEnvironment()
{
    static std::optional<EnvironmentValues> values;
    return values;
}

int parsePort(const QString &text)
{
    const auto port = parseIntegerText(text);
    return port && *port >= 1 && *port <= 65535 ? static_cast<int>(*port) : defaultServerPort;
}

QString updateBaseUrlFor(const QString &serverHost)
{
    const QString fromEnvironment = _readRuntimeEnv("TALVO_UPDATE_BASE_URL");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    const QString builtIn = QString(builtInUpdateBaseUrl).trimmed();
    if (!builtIn.isEmpty()) {
        return builtIn;
    }
    if (isLoopbackHost(serverHost)) {
        return QString();
    }
    return QStringLiteral("https://") + serverHost;
}

std::optional<QString> stunServerUrlFrom(const QString &fromEnvironment)
{
    if (fromEnvironment.isEmpty()) {
        return QString(builtInStunServerUrl);
    }
    if (fromEnvironment.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    return fromEnvironment;
}

const EnvironmentValues &environment()
{
    auto &cached = cachedEnvironment();
    if (!cached) {
        EnvironmentValues values;
        values.serverHost = _readRuntimeEnv("TALVO_HOST");
        if (values.serverHost.isEmpty()) {
            values.serverHost = builtInServerHost;
        }
        values.serverPort = parsePort(_readRuntimeEnv("TALVO_PORT"));
        values.updateBaseUrl = updateBaseUrlFor(values.serverHost);
        values.stunServerUrl = stunServerUrlFrom(_readRuntimeEnv("TALVO_STUN_URL"));
        cached = values;
    }
    return *cached;
}

} // namespace

QString configuredServerHost()
{
    return environment().serverHost;
}

int configuredServerPort()
{
    return environment().serverPort;
}

QString configuredUpdateBaseUrl()
{
    return environment().updateBaseUrl;
}

std::optional<QString> configuredStunServerUrl()
{
    return environment().stunServerUrl;
}

bool isLoopbackHost(const QString &host)
{
    const QString normalized = host.trimmed().toLower();
    return normalized == QLatin1String("127.0.0.1") || normalized == QLatin1String("localhost")
        || normalized == QLatin1String("::1");
}

bool shouldResetStoredSessionForConfiguredServer(const AccountSession &session)
{
    return shouldResetStoredSessionForConfiguredServer(session.serverHost);
}

bool shouldResetStoredSessionForConfiguredServer(const QString &savedServerHost)
{
    return isLoopbackHost(savedServerHost) && !isLoopbackHost(configuredServerHost());
}

QString _readRuntimeEnv(const char *name)
{
    return qEnvironmentVariable(name).trimmed();
}

void resetCachedEnvironmentForTesting()
{
    cachedEnvironment().reset();
}

} // namespace ServerDefaults
