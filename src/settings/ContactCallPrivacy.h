#pragma once

#include <QString>

#include <optional>

// Who may call the user, per contact. The server gets the position (0, 1, 2); the settings file the name.
enum class ContactCallPrivacy {
    allow,
    blocked,
    invisible,
};

QString contactCallPrivacyName(ContactCallPrivacy privacy);

// The value named by the text, compared exactly; nothing for any other text.
std::optional<ContactCallPrivacy> contactCallPrivacyFromName(const QString &name);
