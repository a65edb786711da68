#pragma once

// The codes of the server's request errors that the chat service tells apart.
namespace ServerErrorCode {

constexpr int notFound = 10;
constexpr int permissionDenied = 12;

} // namespace ServerErrorCode
