#pragma once

#include "protocol/AccountSession.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TalvoServerConfig.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class AppShellViewModel;

// What the three ways in (a new account, a linked device, a recovered account) share: where they
// go, how the device is named, how a failure reads, and where the finished login goes.
namespace Onboarding {

// Takes a finished login with the open connection it signed in on; completes when the shell has
// taken both over. The connection is the receiver's from the call on, whatever happens.
using SessionReady = std::function<QCoro::Task<>(AccountSession, std::shared_ptr<TalvoProtocolClient>)>;

// The shell's accept-session step; once the shell is gone, the connection is closed without a
// goodbye and the login dropped.
SessionReady sessionReadyOf(AppShellViewModel *shell);

// Closes a connection nobody takes any more, without a goodbye; never throws.
QCoro::Task<> dropConnection(std::shared_ptr<TalvoProtocolClient> client);

// The configured server endpoint.
TalvoServerConfig defaultServerConfig();

// The system family word with a capital first letter, then a blank and the first word of the
// system's version text when it has one ("Linux Debian").
QString fallbackDeviceLabel(const QString &familyWord, const QString &versionText);
QString fallbackDeviceLabel();
QCoro::Task<QString> detectDeviceLabel();

// The text a failed onboarding step shows, in the active language; a server that cannot be
// reached is named (the configured one unless the step went elsewhere).
QString describeError(const std::exception_ptr &error);
QString describeError(const std::exception_ptr &error, const TalvoServerConfig &server);

// Whole minutes (any number of them), ":" and two-digit seconds; below 0 counts as 0 (65 reads 1:05).
QString formatTimer(qint64 seconds);

// What the PIN and link code fields accept: digits, blanks and hyphens; everything else dropped.
QString keepCodeCharacters(const QString &typed);

} // namespace Onboarding
