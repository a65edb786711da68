#pragma once

// Whether the server lets anyone create an account or asks for an invite PIN.
enum class ServerRegistrationMode { open, closed };
