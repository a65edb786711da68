#pragma once

#include <QString>

#include <optional>

// What a link preview shows: the address it describes and the texts read for it.
struct LinkPreviewSnapshot
{
    QString url;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> siteName;

    bool hasRenderableContent() const
    {
        const auto filled = [](const std::optional<QString> &text) { return text && !text->trimmed().isEmpty(); };
        return filled(title) || filled(description) || filled(siteName);
    }

    friend bool operator==(const LinkPreviewSnapshot &, const LinkPreviewSnapshot &) = default;
};
