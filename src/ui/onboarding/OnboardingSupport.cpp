/*
 * Helpers for the onboarding pages that keep no state of their own: they hand a login to the
 * shell, name the device, word errors and format times and codes. The shorter overloads fill in
 * this system's values and call the longer ones, which hold the logic and work on whatever input
 * they are given.
 */
#include "ui/onboarding/OnboardingSupport.h"

#include "platform/SystemName.h"
#include "protocol/ServerDefaults.h"
#include "protocol/TalvoProtocolException.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppShellViewModel.h"
#include "ui/shell/BootstrapErrors.h"

#include <QPointer>
#include <QSysInfo>

namespace Onboarding {

namespace {

// Onboarding's own protocol codes: a PIN that is wrong or used up, and a PIN that is missing.
constexpr int invalidOneTimeCode = 21;
constexpr int invitePinRequired = 22;


} // namespace

SessionReady sessionReadyOf(AppShellViewModel *shell)
{
    // The shell may be destroyed before the login is ready, so it is held weakly and the
    // connection is closed if it is gone. The capture lives in the lambda and not in the
    // coroutine, so callers keep the function object alive while its task runs.
    return [shell = QPointer(shell)](AccountSession session,
                                     std::shared_ptr<TalvoProtocolClient> client) -> QCoro::Task<> {
        if (!shell) {
            co_await dropConnection(std::move(client));
            co_return;
        }
        co_await shell->acceptSession(std::move(session), std::move(client));
    };
}

QCoro::Task<> dropConnection(std::shared_ptr<TalvoProtocolClient> client)
{
    if (client) {
        co_await client->close(false);
    }
}

TalvoServerConfig defaultServerConfig()
{
    return {ServerDefaults::configuredServerHost(), ServerDefaults::configuredServerPort()};
}

QString fallbackDeviceLabel(const QString &familyWord, const QString &versionText)
{
    QString label = familyWord;
    if (!label.isEmpty()) {
        label[0] = label[0].toUpper();
    }
    // Only the first word of the version is used: "linux" with "6.8 generic" gives "Linux 6.8".
    // Skipping empty parts keeps a leading space from yielding an empty word.
    const QStringList words = versionText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty()) {
        label += QLatin1Char(' ') + words.first();
    }
    return label;
}

QString fallbackDeviceLabel()
{
    return fallbackDeviceLabel(SystemName::current(), QSysInfo::prettyProductName());
}

QCoro::Task<QString> detectDeviceLabel()
{
    co_return fallbackDeviceLabel();
}

QString describeError(const std::exception_ptr &error)
{
    return describeError(error, defaultServerConfig());
}

QString describeError(const std::exception_ptr &error, const TalvoServerConfig &server)
{
    try {
        // Rethrowing is how the stored error's type is found, so the pointer must not be null.
        // Protocol refusals other than the two PIN codes show their own message, and everything
        // else is worded for the given server.
        std::rethrow_exception(error);
    } catch (const TalvoProtocolException &protocol) {
        if (protocol.code() == invalidOneTimeCode) {
            return AppLocalizations::instance().oneTimeCodeInvalid();
        }
        if (protocol.code() == invitePinRequired) {
            return AppLocalizations::instance().enterInvitePin();
        }
        return protocol.message();
    } catch (...) {
        return BootstrapErrors::mapBootstrapError(error, server);
    }
}

QString formatTimer(qint64 seconds)
{
    // Negative input counts as 0. 75 gives "1:15" and 3600 gives "60:00", as minutes are not
    // carried into hours.
    const qint64 whole = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString keepCodeCharacters(const QString &typed)
{
    QString kept;
    kept.reserve(typed.size());
    for (const QChar c : typed) {
        // Compared with ASCII digits because QChar::isDigit() also accepts those of other scripts.
        // "12 3-4a" becomes "12 3-4".
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ') || c == QLatin1Char('-')) {
            kept.append(c);
        }
    }
    return kept;
}

} // namespace Onboarding
