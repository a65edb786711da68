/*
 * Carries a transcript's text, status and error as one value, and decides whether there is text
 * worth showing.
 */
#pragma once

#include <QString>

#include <optional>
#include <utility>

// The transcript of a voice or video message. Immutable.
class LocalMessageTranscript
{
public:
    struct Fields
    {
        std::optional<QString> text{};
        QString status{};
        std::optional<QString> error{};

        bool operator==(const Fields &) const = default;
    };

    LocalMessageTranscript() = default;
    explicit LocalMessageTranscript(Fields fields) : _fields(std::move(fields)) {}

    const std::optional<QString> &text() const { return _fields.text; }
    const QString &status() const { return _fields.status; }
    const std::optional<QString> &error() const { return _fields.error; }

    // The status alone is not enough: "ready" with missing text, or with only spaces, gives false.
    // The status match is case-sensitive, and the error is not consulted.
    bool isReady() const
    {
        return _fields.status == QLatin1String("ready") && _fields.text.has_value()
            && !_fields.text->trimmed().isEmpty();
    }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalMessageTranscript &) const = default;

private:
    Fields _fields;
};
