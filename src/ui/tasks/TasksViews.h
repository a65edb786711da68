#pragma once

// Registers the tasks screen with the view registry (the home screen's tab and pushed pages).
void registerTasksViews();
