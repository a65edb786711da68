/*
 * Keeps the remembered values behind the ticket check. Each report from a job first passes
 * _current, which drops jobs of an earlier database, and then goes to a Remembered map, which
 * weighs the ticket against the last write of that key. The queries only look at these maps and
 * answer none or false when a value is not known.
 */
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
    // Tickets already given out fall below this mark: with _nextTicket at 8, jobs 1 to 7 can still
    // report back but are ignored.
    _firstTicket = _nextTicket;
    _identities.clear();
    _noUnuploadedPrekeys.clear();
    _sessions.clear();
    _allSessionsRead = false;
}

quint64 E2eKeyFacts::post(const std::shared_ptr<SqliteDatabase> &database)
{
    // The switch comes first, so that the new ticket is not below _firstTicket.
    use(database);
    return _nextTicket++;
}

std::optional<LocalE2eIdentity> E2eKeyFacts::identity(const QString &deviceId) const
{
    return _identities.value(deviceId);
}

bool E2eKeyFacts::noUnuploadedPrekeys() const
{
    // False also covers not known; only true is a firm answer.
    return _noUnuploadedPrekeys.value(allPrekeys).value_or(false);
}

E2eKeyFacts::SessionFact E2eKeyFacts::SessionFact::of(const StoredRatchetSession &session)
{
    return SessionFact{true, session.peerUserUin, session.peerIdentityKey};
}

std::optional<bool> E2eKeyFacts::usableSession(const QString &peerDeviceId) const
{
    // A device without an entry has no session once all rows were read. An entry without a value,
    // as during a write, stays not known even then.
    if (!_sessions.mentions(peerDeviceId)) {
        return _allSessionsRead ? std::optional<bool>(false) : std::nullopt;
    }
    const std::optional<SessionFact> fact = _sessions.value(peerDeviceId);
    return fact ? std::optional<bool>(fact->usable()) : std::nullopt;
}

std::optional<QList<QByteArray>> E2eKeyFacts::identityKeysOfUser(const QString &uin) const
{
    if (!_allSessionsRead) {
        return std::nullopt;
    }
    QList<QByteArray> keys;
    bool complete = true;
    // A write under way may move any device's row to this UIN.
    const bool allKnown = _sessions.visitAllKnown([&](const QString &, const SessionFact &fact) {
        if (fact.stored && fact.peerUserUin == uin) {
            // A matching session whose identity key was not read makes the whole answer unknown;
            // the empty placeholder appended below never leaves this method.
            complete = complete && fact.peerIdentityKey.has_value();
            keys.append(fact.peerIdentityKey.value_or(QByteArray()));
        }
    });
    if (!allKnown || !complete) {
        return std::nullopt;
    }
    return keys;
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

void E2eKeyFacts::sessionRead(quint64 ticket, const QString &peerDeviceId, const SessionFact &fact)
{
    if (_current(ticket)) {
        _sessions.read(ticket, peerDeviceId, fact);
    }
}

void E2eKeyFacts::allSessionsRead(quint64 ticket, const QSet<QString> &devices)
{
    if (_current(ticket)) {
        // Entries with a write posted at or after this ticket keep their state, since this read
        // may not show that write.
        _sessions.readAllBut(ticket, devices, SessionFact());
        _allSessionsRead = true;
    }
}

void E2eKeyFacts::sessionWriting(quint64 ticket, const QString &peerDeviceId)
{
    if (_current(ticket)) {
        _sessions.writing(ticket, peerDeviceId);
    }
}

void E2eKeyFacts::sessionWritten(quint64 ticket, const QString &peerDeviceId, const SessionFact &fact)
{
    if (_current(ticket)) {
        _sessions.written(ticket, peerDeviceId, fact);
    }
}
