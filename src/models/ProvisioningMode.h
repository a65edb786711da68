#pragma once

// How this device got its account.
enum class ProvisioningMode { newAccount, linkedDevice };
