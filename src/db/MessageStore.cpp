#include "db/MessageStore.h"

MessageStore::MessageStore(LocalDatabase &database)
    : _database(database), _conversations(database), _messages(database), _mediaEntries(database), _outbox(database),
      _contacts(database), _tasks(database), _calls(database), _notes(database), _avatars(database),
      _transcripts(database), _search(database)
{
}
