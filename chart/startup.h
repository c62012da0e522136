#pragma once
// chart's start-up, settings file and settings dialog.
#include <string>

#include "platform/flow.h"

// "" stays "", otherwise one backslash at each end.
std::string normaliseFolder(const std::string& folder);

// The start-up sequence up to the request screen and on through loading, the columns and
// the chart; returns when a restart, the dialog or the end is due.
Flow startUp();
Flow settingsDialog();
