/*
 * Records what each device sent and holds the rows a device stored against that record. A key such
 * as A2#000007 ties the two together: nextKey makes it, add files the entry under it, edit and
 * remove change the entry by it, and keyIn reads it back out of a stored row. The entries stay in
 * the order they were added, deleted ones included, and check walks the rows first and the entries
 * second. Everything it finds goes into the caller's SoakFigures.
 */
#include "SoakLedger.h"

#include <algorithm>

#include <utility>

#include <QRegularExpression>

SoakLedger::SoakLedger(QStringList deviceNames) : _names(std::move(deviceNames)) {}

// The number counts per device across all conversations, so gaps within one conversation are
// normal. It must stay within six digits, since keyIn reads exactly six.
QString SoakLedger::nextKey(int device)
{
    return QStringLiteral("%1#%2").arg(_names.at(device)).arg(++_counters[device], 6, 10, QLatin1Char('0'));
}

void SoakLedger::add(Entry entry)
{
    // The position is taken before the append and the key is read before the entry is moved from.
    _index.insert(entry.key, int(_entries.size()));
    _entries.append(std::move(entry));
}

void SoakLedger::edit(const QString &key, QString text, QSet<int> away)
{
    // The key must have been added: value() gives 0 for an unknown one, which is the first entry's
    // position.
    Entry &entry = _entries[_index.value(key)];
    // Only the text before the latest edit is kept, as the one stale reading check accepts from a
    // device that was away.
    entry.textBeforeEdit = std::exchange(entry.text, std::move(text));
    entry.awayAtEdit = std::move(away);
}

void SoakLedger::remove(const QString &key, QSet<int> away)
{
    Entry &entry = _entries[_index.value(key)];
    entry.deleted = true;
    entry.awayAtDelete = std::move(away);
}

const SoakLedger::Entry *SoakLedger::find(const QString &key) const
{
    const auto it = _index.constFind(key);
    // Points into the list, so don't hold it across a later add.
    return it == _index.cend() ? nullptr : &_entries.at(*it);
}

QList<const SoakLedger::Entry *> SoakLedger::recentOf(int device, int conversation, int count) const
{
    QList<const Entry *> found;
    // Walks backwards, so the newest come first; fewer than count come back when there are not
    // enough.
    for (auto it = _entries.crbegin(); it != _entries.crend() && found.size() < count; ++it) {
        if (it->device == device && it->conversation == conversation && !it->deleted) {
            found.append(&*it);
        }
    }
    return found;
}

bool SoakLedger::isRepliedTo(const QString &key) const
{
    const QString naming = QStringLiteral(" re ") + key;
    return std::any_of(_entries.cbegin(), _entries.cend(),
                       [&naming](const Entry &entry) { return entry.kind == Kind::reply && entry.text.endsWith(naming); });
}

QString SoakLedger::keyIn(const QString &stored)
{
    // A hyphen is accepted in place of the hash and turned back into it, so A2-000007.png gives
    // A2#000007. Only the first match counts, so a reply's own key must stand before the one it
    // names at its end.
    static const QRegularExpression key(QStringLiteral("\\b(A1|A2|B)[#-](\\d{6})\\b"));
    const QRegularExpressionMatch match = key.match(stored);
    return match.hasMatch() ? match.captured(1) + QLatin1Char('#') + match.captured(2) : QString();
}

namespace {

QString storedKey(const StoredRow &row)
{
    const QString fromText = SoakLedger::keyIn(row.text);
    return fromText.isEmpty() ? SoakLedger::keyIn(row.fileName) : fromText;
}

} // namespace

bool SoakLedger::settled(int device, int conversation, const QList<StoredRow> &rows, const QStringList &senderUins) const
{
    // The figures are thrown away, so asking repeatedly adds nothing to the real counts.
    SoakFigures figures;
    check(device, conversation, rows, senderUins, figures);
    return figures.problems.isEmpty();
}

void SoakLedger::check(int device, int conversation, const QList<StoredRow> &rows, const QStringList &senderUins,
                       SoakFigures &figures) const
{
    const QString where = QStringLiteral("%1, conversation %2").arg(_names.at(device)).arg(conversation);
    QHash<QString, QList<const StoredRow *>> byKey;
    QHash<int, int> lastNumberOf;
    for (const StoredRow &row : rows) {
        const QString key = storedKey(row);
        if (key.isEmpty() || !find(key)) {
            ++figures.unreadable;
            figures.problems << QStringLiteral("%1: a stored message no one sent, or unreadable: %2 %3")
                                    .arg(where, row.text.left(80), row.fileName.left(80));
            continue;
        }
        byKey[key].append(&row);
        // Each device's messages keep the order it sent them in.
        const Entry &entry = *find(key);
        const int number = key.section(QLatin1Char('#'), 1).toInt();
        // Equal numbers pass here, as copies are counted below. For 3, 9, 4, 5 only the 4 is
        // reported, because the last number follows every row.
        if (number < lastNumberOf.value(entry.device)) {
            figures.problems << QStringLiteral("%1: %2 stored after a later message of its sender").arg(where, key);
        }
        lastNumberOf[entry.device] = number;
    }
    for (const Entry &entry : _entries) {
        if (entry.conversation != conversation) {
            continue;
        }
        const QList<const StoredRow *> stored = byKey.value(entry.key);
        // Comes before the lost test, since for a deleted message having no row is the right
        // outcome.
        if (entry.deleted) {
            if (stored.isEmpty()) {
                continue;
            }
            if (entry.awayAtDelete.contains(device)) {
                ++figures.deletesMissedWhileAway;
            } else {
                figures.problems << QStringLiteral("%1: %2 was deleted for everyone and is still stored").arg(where, entry.key);
            }
            continue;
        }
        if (stored.isEmpty()) {
            ++figures.lost;
            figures.problems << QStringLiteral("%1: %2 lost").arg(where, entry.key);
            continue;
        }
        if (stored.size() > 1) {
            ++figures.doubled;
            figures.problems << QStringLiteral("%1: %2 stored %3 times").arg(where, entry.key).arg(stored.size());
        }
        // With several copies, only the first is compared further.
        const StoredRow &row = *stored.first();
        if (row.senderUin != senderUins.at(entry.device)) {
            figures.problems << QStringLiteral("%1: %2 stored as sent by %3").arg(where, entry.key, row.senderUin);
        }
        if ((entry.kind == Kind::text || entry.kind == Kind::reply) && row.text != entry.text) {
            // Like a delete, an edit made while a device was away reaches it only with its page.
            if (entry.awayAtEdit.contains(device) && row.text == entry.textBeforeEdit) {
                ++figures.editsMissedWhileAway;
            } else {
                figures.problems << QStringLiteral("%1: %2 reads \"%3\", not \"%4\"").arg(where, entry.key, row.text, entry.text);
            }
        }
        if (entry.kind == Kind::reply && !row.isReply) {
            figures.problems << QStringLiteral("%1: %2 lost what it replies to").arg(where, entry.key);
        }
        if ((entry.kind == Kind::image || entry.kind == Kind::file) && row.mediaRef.isEmpty()) {
            figures.problems << QStringLiteral("%1: %2 has no media").arg(where, entry.key);
        }
    }
}
