#pragma once

#include <QString>

#include <optional>

// What a remote lookup found about a link. Immutable.
struct RemoteLinkPreview
{
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> siteName;
    std::optional<QString> thumbnailUrl;

    bool operator==(const RemoteLinkPreview &) const = default;
};
