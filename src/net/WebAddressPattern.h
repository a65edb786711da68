#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// Finds web links in message texts: "http://" or "https://" at a word start, up to the first
// blank, angle bracket, quote or backtick. Link previews and the message bubble use the same rule.
class WebAddressPattern
{
public:
    static const QRegularExpression &regex();

    // The first link of the text without the punctuation that usually closes a sentence around it.
    static std::optional<QString> firstHttpUrl(const std::optional<QString> &text);

    static QString trimTrailingUrlPunctuation(const QString &url);
};
