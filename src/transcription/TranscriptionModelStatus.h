#pragma once

#include <QString>

// Whether the default speech model is installed, and the name it is shown under.
struct TranscriptionModelStatus
{
    bool installed = false;
    QString label;

    friend bool operator==(const TranscriptionModelStatus &, const TranscriptionModelStatus &) = default;
};
