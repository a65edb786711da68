#pragma once

// Registers the remote desktop screens with the view registry under their names.
void registerRemoteViews();
