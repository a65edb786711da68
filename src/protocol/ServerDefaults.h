#pragma once

#include <QLatin1String>
#include <QString>

#include <optional>

struct AccountSession;

// The messaging server this build talks to and the release feed, as the deployment's built-in values
// overridden by the environment.
namespace ServerDefaults {

// The deployment's own values, used when the environment does not name others.
inline constexpr QLatin1String builtInServerHost{"chat.talvo.app"};
inline constexpr QLatin1String builtInUpdateBaseUrl{"https://updates.talvo.app"};
// The public STUN server a call uses when the server hands out no ICE servers.
inline constexpr QLatin1String builtInStunServerUrl{"stun:stun.l.google.com:19302"};
inline constexpr int defaultServerPort = 4443;

// TALVO_HOST, else the built-in host. Read once per process, like every environment value here.
QString configuredServerHost();
// TALVO_PORT when it is an integer from 1 to 65535, else 4443.
int configuredServerPort();
// TALVO_UPDATE_BASE_URL, else the built-in feed; empty means there is no release feed.
QString configuredUpdateBaseUrl();
// TALVO_STUN_URL, else the built-in STUN server: what a call or remote desktop session uses when
// the server hands out no ICE servers. "none" (any case) leaves such a session without a STUN
// server, with candidates on this machine's own addresses only, as a loopback setup needs.
std::optional<QString> configuredStunServerUrl();

// 127.0.0.1, localhost or ::1, whatever the case and surrounding blanks.
bool isLoopbackHost(const QString &host);

// A saved login made against a local test server is useless against a real configured server.
bool shouldResetStoredSessionForConfiguredServer(const AccountSession &session);
bool shouldResetStoredSessionForConfiguredServer(const QString &savedServerHost);

// The variable's value trimmed; empty when it is not set.
QString _readRuntimeEnv(const char *name);

// Tests only: forget the environment values read so far, so the next read sees the current environment.
void resetCachedEnvironmentForTesting();

} // namespace ServerDefaults
