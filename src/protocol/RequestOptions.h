#pragma once

#include <QtGlobal>

#include <optional>

// How a request deviates from the usual form: its request id under tag 1, its reply one type above it.
struct RequestOptions
{
    quint16 requestIdTag = 1;
    std::optional<quint8> replyType;
};
