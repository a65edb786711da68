#pragma once

#include "db/LocalMessage.h"
#include "db/ReadCopyId.h"
#include "db/StoredReactionEntry.h"

#include <QList>

#include <optional>
#include <utility>

// One message of a batch to store; without a reaction list the stored reactions stay. The kept
// plaintext of the copy it was read from, when it names one, is forgotten in the same transaction.
// Immutable.
class LocalStoredMessageInsert
{
public:
    struct Fields
    {
        LocalMessage message{};
        std::optional<QList<StoredReactionEntry>> reactions{};
        std::optional<ReadCopyId> readCopy{};

        bool operator==(const Fields &) const = default;
    };

    LocalStoredMessageInsert() = default;
    explicit LocalStoredMessageInsert(Fields fields) : _fields(std::move(fields)) {}

    const LocalMessage &message() const { return _fields.message; }
    const std::optional<QList<StoredReactionEntry>> &reactions() const { return _fields.reactions; }
    const std::optional<ReadCopyId> &readCopy() const { return _fields.readCopy; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalStoredMessageInsert &) const = default;

private:
    Fields _fields;
};
