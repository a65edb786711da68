#pragma once

namespace devserver {

// The error codes the server refuses requests with.
namespace ServerErrorCode {

constexpr int loginInvalid = 3;       // not signed in, unknown or revoked access token
constexpr int refreshInvalid = 4;     // unknown, used or revoked refresh token
constexpr int accessExpired = 5;      // the access token's time is up: refresh and resume
constexpr int tooManyPinAttempts = 7;
constexpr int protocolViolation = 8;  // a request that cannot be read
constexpr int notFound = 10;
constexpr int userNotFound = 11;
constexpr int permissionDenied = 12;
constexpr int conflict = 18;
constexpr int linkPending = 20;       // the link code waits for approval
constexpr int oneTimeCodeInvalid = 21; // link code or invite PIN unknown, used or expired
constexpr int invitePinRequired = 22;

} // namespace ServerErrorCode

} // namespace devserver
