#pragma once

#include <QString>

// The answer of the "File already exists" dialog; a dismissed dialog gives none.
enum class RdConflictChoice { keepBoth, replace, skip };

// The name a file is written under in the target folder, and whether it replaces a file there.
struct RdResolvedConflict
{
    QString name;
    bool overwrite = false;

    friend bool operator==(const RdResolvedConflict &, const RdResolvedConflict &) = default;
};
