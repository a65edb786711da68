#pragma once

#include "platform/OrderedJsonObject.h"

#include <QJsonObject>

#include <optional>

// The user's own call debugging switches; all start off. The environment can turn each on as well.
struct CallDebugPreferences
{
    // The switches a copy changes; a switch left unset keeps its value.
    struct Changes
    {
        std::optional<bool> forceRelay = std::nullopt;
        std::optional<bool> forceTurns = std::nullopt;
        std::optional<bool> callDiagnostics = std::nullopt;
    };

    bool forceRelay = false;
    bool forceTurns = false;
    bool callDiagnostics = false;

    CallDebugPreferences copyWith(const Changes &changes) const;
    OrderedJsonObject toJson() const;
    static CallDebugPreferences fromJson(const QJsonObject &json);
};
