#pragma once

#include <QString>

// Builds a profile database file as the program of an older schema version created it: every
// table and column in the order they appeared, so that upgrades can be tried from each version.
class LegacySchemaBuilder
{
public:
    static constexpr int oldestVersion = 1;
    static constexpr int newestOldVersion = 32;

    static void create(const QString &path, int version);
};
