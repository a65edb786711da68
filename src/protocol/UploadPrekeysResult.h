#pragma once

// The server accepted a prekey upload; its reply carries nothing the program uses.
struct UploadPrekeysResult
{
    friend bool operator==(const UploadPrekeysResult &, const UploadPrekeysResult &) = default;
};
