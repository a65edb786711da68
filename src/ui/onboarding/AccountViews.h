#pragma once

// Registers the ways in (onboarding, device linking, recovery) and the account pages with the
// shell's ViewRegistry, under the names the shell and the other screens open them by.
void registerAccountViews();
