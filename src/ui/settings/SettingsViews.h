#pragma once

// Registers the Settings tab and its pages with the shell's view registry.
void registerSettingsViews();
