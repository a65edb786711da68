#pragma once

#include "db/LocalPrivateContactNote.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

class LocalDatabase;

// The user's private notes about other users, one per user.
class PrivateContactNoteStore
{
public:
    explicit PrivateContactNoteStore(LocalDatabase &database) : _database(database) {}

    QCoro::Task<> upsertPrivateContactNote(QString subjectUin, QString text, QDateTime updatedAt);
    // Every note, the most recently changed first.
    QCoro::Task<QList<LocalPrivateContactNote>> getPrivateContactNotes();
    QCoro::Task<> deletePrivateContactNote(QString subjectUin);

private:
    LocalDatabase &_database;
};
