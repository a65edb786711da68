/*
 * Shows a cached device list and changes it through an OwnDevices object, which the first shell
 * supplies unless setOwnDevices() came earlier; loading, revoking and approving need it set.
 * Revoking and approving share one path: await the server, send a notice, then load the list
 * again. Approval also remembers the ids known beforehand and polls until another id appears.
 * Coroutines that call the object copy its shared pointer first, and those that use members after
 * a wait check a QPointer to the page, which can be destroyed meanwhile.
 */
#include "ui/settings/LinkedDevicesViewModel.h"

#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/onboarding/OnboardingSupport.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drops the answer and keeps the wait: an exception from the task still reaches the caller, while
// false counts as done.
QCoro::Task<> completion(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

} // namespace

LinkedDevicesViewModel::LinkedDevicesViewModel(QObject *parent) : QObject(parent) {}

LinkedDevicesViewModel::~LinkedDevicesViewModel() = default;

void LinkedDevicesViewModel::setShell(AppShellViewModel *shell)
{
    _shell = shell;
    if (!_devices) {
        _devices = std::make_shared<ShellOwnDevices>(shell);
    }
    Q_EMIT changed();
}

QVariantList LinkedDevicesViewModel::devices() const
{
    QVariantList rows;
    // Until a first load succeeds there is no list, and the page gets no rows.
    for (const OwnDeviceInfo &device : _list.value_or(QList<OwnDeviceInfo>())) {
        rows.append(QVariantMap{{u"deviceId"_s, device.deviceId},
                                {u"name"_s, device.name},
                                {u"platform"_s, platformLabel(device.platform)},
                                {u"isCurrent"_s, device.isCurrent},
                                {u"icon"_s, int(iconFor(device.platform))}});
    }
    return rows;
}

LinkedDevicesViewModel::DeviceIcon LinkedDevicesViewModel::iconFor(const QString &platform)
{
    const QString lower = platform.toLower();
    if (lower.contains(u"ios"_s) || lower.contains(u"macos"_s)) {
        return DeviceIcon::Phone;
    }
    if (lower.contains(u"windows"_s) || lower.contains(u"linux"_s)) {
        return DeviceIcon::Computer;
    }
    // Whatever matched neither group ends here, "android" as well as an empty text.
    return DeviceIcon::Smartphone;
}

QString LinkedDevicesViewModel::platformLabel(const QString &platform)
{
    static const QHash<QString, QString> known{{u"windows"_s, u"Windows"_s}, {u"linux"_s, u"Linux"_s},
                                               {u"darwin"_s, u"macOS"_s},   {u"macos"_s, u"macOS"_s},
                                               {u"ios"_s, u"iOS"_s},        {u"android"_s, u"Android"_s}};
    // Only the lookup key is trimmed and lower-cased: " Darwin " gives "macOS", while an unknown "
    // Other " comes back with its blanks.
    return known.value(platform.trimmed().toLower(), platform);
}

QString LinkedDevicesViewModel::keepCodeCharacters(const QString &typed)
{
    return Onboarding::keepCodeCharacters(typed);
}

void LinkedDevicesViewModel::load()
{
    startDetached(_load(), u"linkedDevices.load"_s);
}

QCoro::Task<> LinkedDevicesViewModel::_load(bool quiet)
{
    QPointer self(this);
    // The copy keeps the object alive through the wait even if the page goes or is given another
    // one.
    const std::shared_ptr<OwnDevices> devices = _devices;
    if (!quiet) {
        _loading = true;
        _errorText.clear();
        Q_EMIT changed();
    }
    std::optional<QList<OwnDeviceInfo>> list;
    std::exception_ptr failure;
    try {
        list = co_await devices->listMyDevices();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // A failed quiet read leaves here, before _loading and _errorText are touched, so polling
    // never puts an error on the page.
    if (quiet && failure) {
        co_return;
    }
    if (failure) {
        _errorText = describeException(failure);
    } else {
        _errorText.clear();
        _list = std::move(list);
    }
    _loading = false;
    Q_EMIT changed();
}

void LinkedDevicesViewModel::revoke(const QString &deviceId)
{
    startDetached(_revoke(deviceId), u"linkedDevices.revoke"_s);
}

QCoro::Task<> LinkedDevicesViewModel::_revoke(QString deviceId)
{
    const std::shared_ptr<OwnDevices> devices = _devices;
    // The notice follows any revocation the server answered, confirmed or not.
    co_await _changeThenReload(completion(devices->revokeDevice(std::move(deviceId))),
                               AppLocalizations::instance().deviceRevoked());
}

QCoro::Task<bool> LinkedDevicesViewModel::_changeThenReload(QCoro::Task<> change, QString doneText)
{
    QPointer self(this);
    try {
        co_await std::move(change);
        if (!self) {
            co_return false;
        }
        Q_EMIT notice(doneText);
        // _load() turns its own failure into _errorText, so a change that worked counts as done
        // even when the new list could not be read.
        co_await _load();
        co_return bool(self);
    } catch (...) {
        if (self) {
            Q_EMIT notice(describeException(std::current_exception()));
        }
    }
    co_return false;
}

void LinkedDevicesViewModel::approve(const QString &typedCode)
{
    const QString code = typedCode.trimmed();
    if (code.isEmpty()) {
        return;
    }
    startDetached(_approve(code), u"linkedDevices.approve"_s);
}

QCoro::Task<> LinkedDevicesViewModel::_approve(QString code)
{
    QPointer self(this);
    const std::shared_ptr<OwnDevices> devices = _devices;
    // The new device is the one the list did not hold before the approval: a list the page has not
    // loaded yet is read first, or every device would look new and the wait would end at once.
    if (!_list) {
        co_await _load(true);
        if (!self) {
            co_return;
        }
    }
    // Without a list to compare with (it could not be read), no device counts as the new one.
    std::optional<QSet<QString>> known;
    if (_list) {
        // The ids are copied out now because each successful load replaces _list.
        known.emplace();
        for (const OwnDeviceInfo &device : std::as_const(*_list)) {
            known->insert(device.deviceId);
        }
    }
    if (!co_await _changeThenReload(devices->approveLinkCode(std::move(code)),
                                    AppLocalizations::instance().deviceApproved())) {
        co_return;
    }
    // The approved device signs in only at its next look for the approval, seconds later: until
    // it is listed, the list is read again now and then, quietly.
    const auto listsNewDevice = [&known](const std::optional<QList<OwnDeviceInfo>> &list) {
        return known && list && std::any_of(list->cbegin(), list->cend(), [&known](const OwnDeviceInfo &device) {
                   return !known->contains(device.deviceId);
               });
    };
    // The reload after the approval was the first round, so at most 14 more follow, 2 seconds
    // apart: about 28 seconds plus the requests. If known has no value the test stays false, and
    // all 14 are used unless the page goes.
    for (int round = 1; round < approvalReloads && self && !listsNewDevice(_list); ++round) {
        co_await Clock::instance().sleep(approvalReloadInterval);
        if (!self) {
            co_return;
        }
        co_await _load(true);
    }
}
