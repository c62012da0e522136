#pragma once
// chart's start-up, settings file and settings dialog.
#include <string>

#include "platform/flow.h"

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
// What the dialog writes reads back the same: a value holds no double quote and at most
// SETTINGS_VALUE_MAX characters. An answer that breaks the rule is mended and the
// confirmation screen shows the rule (row 13 for a quote, row 14 for the length).
constexpr size_t SETTINGS_VALUE_MAX = 255;
extern const char* const SETTINGS_RULE_QUOTE;
extern const char* const SETTINGS_RULE_LENGTH;
