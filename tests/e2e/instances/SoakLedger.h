#pragma once

#include "SoakPlan.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// A message row as a device stored it.
struct StoredRow
{
    qint64 seq = 0;
    QString senderUin;
    int contentType = 0;
    QString text;
    QString mediaRef;
    // The attachment's file name, as the media entry of its reference keeps it.
    QString fileName;
    bool isReply = false;
};

// Every message a soak sent, under a key of its sender device and a number ("A1#000017") that its
// text (or its file's name) carries, and the check of what a device stored against it.
class SoakLedger
{
public:
    enum class Kind { text, reply, image, file };

    struct Entry
    {
        QString key;
        int device = 0;
        int conversation = 0;
        Kind kind = Kind::text;
        // The text as it should read now (after edits); empty for images and files.
        QString text;
        bool deleted = false;
        // The devices that were away when it was deleted.
        QSet<int> awayAtDelete;
        // Before its last edit, and the devices that were away when it was made.
        QString textBeforeEdit = {};
        QSet<int> awayAtEdit = {};
    };

    // deviceNames[i] is device i's key prefix; every device should hold every message.
    explicit SoakLedger(QStringList deviceNames);

    // A new entry's key for the device.
    QString nextKey(int device);
    void add(Entry entry);
    void edit(const QString &key, QString text, QSet<int> away);
    void remove(const QString &key, QSet<int> away);
    const Entry *find(const QString &key) const;
    // The last entries of the device in the conversation, newest first, not deleted.
    QList<const Entry *> recentOf(int device, int conversation, int count) const;
    int size() const { return int(_entries.size()); }
    // Whether a reply names the entry.
    bool isRepliedTo(const QString &key) const;

    // Whether the rows pass the check (deletes and edits missed while away aside).
    bool settled(int device, int conversation, const QList<StoredRow> &rows, const QStringList &senderUins) const;
    // Adds what the device's rows of the conversation show to the figures. `senderUins[i]` is the
    // account of device i.
    void check(int device, int conversation, const QList<StoredRow> &rows, const QStringList &senderUins,
               SoakFigures &figures) const;

    // The key a stored text or file name carries; empty for none.
    static QString keyIn(const QString &stored);

private:
    QStringList _names;
    QHash<int, int> _counters;
    QList<Entry> _entries;
    QHash<QString, int> _index;
};
