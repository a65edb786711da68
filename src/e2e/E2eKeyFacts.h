#pragma once

#include "e2e/LocalE2eIdentity.h"
#include "e2e/StoredRatchetSession.h"

#include <QByteArray>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class SqliteDatabase;

// What the key store learnt from its own reads and writes of one open database about the few
// things that seldom change: this device's identity, whether any one-time prekey still waits to
// be published, and for each device whether it has a session, with whose UIN and identity key.
// The service asks these instead of the database on its hot paths; the store's own reads never
// use them. Once every session row has been read, a device the facts never heard of has no
// session.
//
// Jobs run on the worker in the order they were posted and report back in that order, so each
// job gets a ticket when it is posted. Posting a write forgets what it may change at once, a
// write that succeeded teaches its value only while no later write of the same thing is under
// way, and a read teaches only when no write of it was posted after it. Another database (a
// reopened or recreated file) starts with nothing known. The facts see only what passes through
// their own store: that store must be the one writer of the key tables of its database (one
// E2eService per profile database). Main thread only.
class E2eKeyFacts
{
public:
    // What the session row of one device says that is asked often.
    struct SessionFact
    {
        // Whether there is a row at all.
        bool stored = false;
        QString peerUserUin;
        // None when the read that taught the fact did not look at it.
        std::optional<QByteArray> peerIdentityKey;

        static SessionFact of(const StoredRatchetSession &session);
        // A session this device keeps: one without a peer UIN is replaced by a new one.
        bool usable() const { return stored && !peerUserUin.isEmpty(); }
    };

    // Forgets everything when `database` is not the one the facts were learnt from, and gives
    // the ticket of the job about to be posted to it.
    quint64 post(const std::shared_ptr<SqliteDatabase> &database);
    // Forgets everything learnt from another database (call before asking).
    void use(const std::shared_ptr<SqliteDatabase> &database);

    std::optional<LocalE2eIdentity> identity(const QString &deviceId) const;
    bool noUnuploadedPrekeys() const;
    // Whether the device has a session this device keeps; none when not known.
    std::optional<bool> usableSession(const QString &peerDeviceId) const;
    // The identity keys of every stored session whose peer UIN is `uin`, as a read of those rows
    // would give them now; none unless every row is known, with no session write under way.
    std::optional<QList<QByteArray>> identityKeysOfUser(const QString &uin) const;

    void identityRead(quint64 ticket, const QString &deviceId, const std::optional<LocalE2eIdentity> &identity);
    void identityWriting(quint64 ticket, const QString &deviceId);
    void identityWritten(quint64 ticket, const LocalE2eIdentity &identity);

    void unuploadedPrekeysRead(quint64 ticket, bool none);
    // New or changed prekeys; whether any waits is known again only from the next read.
    void prekeysWriting(quint64 ticket);

    void sessionRead(quint64 ticket, const QString &peerDeviceId, const SessionFact &fact);
    // The job of the ticket read every session row: the devices are those it found (each also
    // told through sessionRead); every other device had none then.
    void allSessionsRead(quint64 ticket, const QSet<QString> &devices);
    void sessionWriting(quint64 ticket, const QString &peerDeviceId);
    void sessionWritten(quint64 ticket, const QString &peerDeviceId, const SessionFact &fact);

private:
    // One remembered value and the ticket of the last write of it that was posted.
    template<typename Value>
    class Remembered
    {
    public:
        std::optional<Value> value(const QString &key) const
        {
            const auto it = _entries.constFind(key);
            return it == _entries.cend() ? std::nullopt : it->value;
        }
        bool mentions(const QString &key) const { return _entries.contains(key); }
        // Calls `visit(key, value)` for every key with a known value; false, and stops, at the
        // first one whose value is not known.
        template<typename Visit>
        bool visitAllKnown(Visit visit) const
        {
            for (auto it = _entries.cbegin(); it != _entries.cend(); ++it) {
                if (!it->value) {
                    return false;
                }
                visit(it.key(), *it->value);
            }
            return true;
        }
        void read(quint64 ticket, const QString &key, std::optional<Value> value)
        {
            Entry &entry = _entries[key];
            if (ticket > entry.lastWrite) {
                entry.value = std::move(value);
            }
        }
        void writing(quint64 ticket, const QString &key)
        {
            Entry &entry = _entries[key];
            entry.value.reset();
            entry.lastWrite = ticket;
        }
        void written(quint64 ticket, const QString &key, std::optional<Value> value)
        {
            const auto it = _entries.find(key);
            if (it != _entries.end() && it->lastWrite == ticket) {
                it->value = std::move(value);
            }
        }
        // What a read of the ticket found for every key it did not list.
        void readAllBut(quint64 ticket, const QSet<QString> &listed, const Value &value)
        {
            for (auto it = _entries.begin(); it != _entries.end(); ++it) {
                if (!listed.contains(it.key()) && ticket > it->lastWrite) {
                    it->value = value;
                }
            }
        }
        void clear() { _entries.clear(); }

    private:
        struct Entry
        {
            std::optional<Value> value;
            quint64 lastWrite = 0;
        };
        QHash<QString, Entry> _entries;
    };

    // Whether the job of the ticket went to the database the facts are about.
    bool _current(quint64 ticket) const { return ticket >= _firstTicket; }

    std::weak_ptr<SqliteDatabase> _database;
    quint64 _nextTicket = 1;
    quint64 _firstTicket = 1;
    Remembered<LocalE2eIdentity> _identities;
    Remembered<bool> _noUnuploadedPrekeys;
    Remembered<SessionFact> _sessions;
    // Every session row was read once: a device that _sessions does not mention has none.
    bool _allSessionsRead = false;
};
