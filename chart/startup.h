#pragma once
// chart's start-up, settings file and settings dialog, and the request screen.
#include <string>

#include "common/flow.h"

// Failure locations of chart's own steps (reported by the line-mode trap and in reports).
enum ChartLocation {
  LOC_SETTINGS_OPEN = 10,
  LOC_SETTINGS_READ = 20,
  LOC_SETTINGS_WRITE = 30,
  LOC_LOAD_OPEN = 100,
  LOC_LOAD_TABLE = 110,
  LOC_LOAD_READ = 120,
  LOC_LOAD_CLOSE = 130,
};

struct Settings;

// The settings file, as chart opens it for reading (the name is matched without regard to
// letter case, so it reaches the file written as "CORVALE").
extern const char* const SETTINGS_NAME_READ;
// Reads the three items (drive, folder, format) of the settings file open for text input
// in `slot` into *out, then closes it. 0, or the failure code (the slot is then still open).
int readSettingsItems(int slot, Settings* out);

// "" stays "", otherwise one backslash at each end.
std::string normaliseFolder(const std::string& folder);

// The start-up sequence up to the request screen and on through loading, the columns and
// the chart; returns when a restart, the dialog or the end is due.
Flow startUp();
Flow settingsDialog();
Flow requestScreen();
