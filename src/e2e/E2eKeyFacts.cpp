#include "e2e/E2eKeyFacts.h"

namespace {

// The one value of the prekey fact.
const QString allPrekeys;

} // namespace

void E2eKeyFacts::use(const std::shared_ptr<SqliteDatabase> &database)
{
    if (_database.lock() == database) {
        return;
    }
    _database = database;
    _firstTicket = _nextTicket;
    _identities.clear();
    _noUnuploadedPrekeys.clear();
    _usableSessions.clear();
    _allSessionsRead = false;
}

quint64 E2eKeyFacts::post(const std::shared_ptr<SqliteDatabase> &database)
{
    use(database);
    return _nextTicket++;
}

std::optional<LocalE2eIdentity> E2eKeyFacts::identity(const QString &deviceId) const
{
    return _identities.value(deviceId);
}

bool E2eKeyFacts::noUnuploadedPrekeys() const
{
    return _noUnuploadedPrekeys.value(allPrekeys).value_or(false);
}

std::optional<bool> E2eKeyFacts::usableSession(const QString &peerDeviceId) const
{
    if (!_usableSessions.mentions(peerDeviceId)) {
        return _allSessionsRead ? std::optional<bool>(false) : std::nullopt;
    }
    return _usableSessions.value(peerDeviceId);
}

void E2eKeyFacts::identityRead(quint64 ticket, const QString &deviceId, const std::optional<LocalE2eIdentity> &identity)
{
    if (_current(ticket)) {
        _identities.read(ticket, deviceId, identity);
    }
}

void E2eKeyFacts::identityWriting(quint64 ticket, const QString &deviceId)
{
    if (_current(ticket)) {
        _identities.writing(ticket, deviceId);
    }
}

void E2eKeyFacts::identityWritten(quint64 ticket, const LocalE2eIdentity &identity)
{
    if (_current(ticket)) {
        _identities.written(ticket, identity.deviceId, identity);
    }
}

void E2eKeyFacts::unuploadedPrekeysRead(quint64 ticket, bool none)
{
    if (_current(ticket)) {
        _noUnuploadedPrekeys.read(ticket, allPrekeys, none);
    }
}

void E2eKeyFacts::prekeysWriting(quint64 ticket)
{
    if (_current(ticket)) {
        _noUnuploadedPrekeys.writing(ticket, allPrekeys);
    }
}

void E2eKeyFacts::sessionRead(quint64 ticket, const QString &peerDeviceId, bool usable)
{
    if (_current(ticket)) {
        _usableSessions.read(ticket, peerDeviceId, usable);
    }
}

void E2eKeyFacts::allSessionsRead(quint64 ticket, const QSet<QString> &devices)
{
    if (_current(ticket)) {
        _usableSessions.readAllBut(ticket, devices, false);
        _allSessionsRead = true;
    }
}

void E2eKeyFacts::sessionWriting(quint64 ticket, const QString &peerDeviceId)
{
    if (_current(ticket)) {
        _usableSessions.writing(ticket, peerDeviceId);
    }
}

void E2eKeyFacts::sessionWritten(quint64 ticket, const QString &peerDeviceId, bool usable)
{
    if (_current(ticket)) {
        _usableSessions.written(ticket, peerDeviceId, usable);
    }
}
