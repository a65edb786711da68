#pragma once

#include <QString>

#include <stdexcept>

// Base of the project's own exceptions: a message text and how it reads in a failure text.
class TalvoError : public std::runtime_error
{
public:
    explicit TalvoError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}

    const QString &message() const { return _message; }
    virtual QString describe() const { return _message; }

private:
    QString _message;
};
