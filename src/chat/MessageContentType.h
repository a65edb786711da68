#pragma once

// The kinds of content a message carries, numbered as the server and the store number them.
namespace MessageContentType {

constexpr int image = 1;
constexpr int video = 2;
constexpr int file = 3;
constexpr int voice = 4;

} // namespace MessageContentType
