// chart's start-up and settings dialog.
#include "chart/startup.h"

#include <algorithm>

#include "chart/chartview.h"
#include "chart/errors.h"
#include "chart/loader.h"
#include "chart/pfcolumns.h"
#include "chart/request.h"
#include "chart/state.h"
#include "common/console.h"
#include "common/dates.h"
#include "common/pricefile.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"

static const char* const SETTINGS_NAME_WRITTEN = "CORVALE";
const char* const SETTINGS_NAME_READ = "corvale";

std::string normaliseFolder(const std::string& folder) {
  if (folder.empty()) return folder;
  std::string f = folder;
  if (f[0] != '\\') f = "\\" + f;
  if (f.back() != '\\') f += '\\';
  return f;
}

static Flow readSettings() {
  // The guard is in force for the open alone: any failure of it opens the dialog.
  armHandler(HANDLER_SETTINGS_GUARD);
  int e = fileOpenInput(1, SETTINGS_NAME_READ);
  Flow f = e ? chartFail(e, LOC_SETTINGS_OPEN, SETTINGS_NAME_READ) : FLOW_GO;
  disarmHandler();
  if (f != FLOW_GO) return f;
  if (int r = readSettingsItems(1, &gSettings)) return chartFail(r, LOC_SETTINGS_READ, SETTINGS_NAME_READ);
  return FLOW_GO;
}

int readSettingsItems(int slot, Settings* out) {
  std::string* fields[3] = {&out->drive, &out->folder, &out->format};
  for (std::string* field : fields)
    if (int r = readTextItem(slot, field)) return r;
  return fileClose(slot);
}

Flow startUp() {
  consoleTextMode();
  PF_TRY(readSettings());
  keyboardCapsLockOn();
  consoleTextMode();
  consoleClear();
  consoleColor(14, 0);
  consoleWidth(80);
  gView.verticalOffset = 0;
  gView.verticalStep = 5;
  gView.columnOffset = 0;
  makeMonthLengths();
  PF_TRY(requestScreen());
  PF_TRY(loadPriceSeries(&gSeries));
  PF_TRY(buildColumns(&gSeries, &gColumns));
  return enterChart();
}

static Flow writeSettings(const std::string& drive, const std::string& folder, const std::string& format) {
  std::string line = "\"" + drive + "\",\"" + folder + "\",\"" + format + "\"\r\n";
  if (int e = fileOpenOutput(1, SETTINGS_NAME_WRITTEN)) return chartFail(e, LOC_SETTINGS_WRITE, SETTINGS_NAME_WRITTEN);
  if (int e = fileWriteText(1, line.data(), static_cast<int>(line.size())))
    return chartFail(e, LOC_SETTINGS_WRITE, SETTINGS_NAME_WRITTEN);
  if (int e = fileClose(1)) return chartFail(e, LOC_SETTINGS_WRITE, SETTINGS_NAME_WRITTEN);
  return FLOW_GO;
}

const char* const SETTINGS_RULE_QUOTE = "The settings file cannot hold a double quote (\"): it was left out.";
const char* const SETTINGS_RULE_LENGTH = "A setting holds at most 255 characters: the rest was left out.";

static bool dropQuotes(std::string* answer) {
  size_t before = answer->size();
  answer->erase(std::remove(answer->begin(), answer->end(), '"'), answer->end());
  return answer->size() != before;
}

// A value longer than the reader takes loses its end; a folder keeps its closing
// backslash, a drive its colon.
static bool keepReadable(std::string* value, bool folder) {
  if (value->size() <= SETTINGS_VALUE_MAX) return false;
  value->resize(SETTINGS_VALUE_MAX);
  if (folder) value->back() = '\\';
  else if (value->find(':') == std::string::npos) value->back() = ':';
  return true;
}

Flow settingsDialog() {
  for (;;) {
    consoleColor(14, 0);
    consoleClear();
    consoleLocate(2, 1);
    consolePrint("PRIOR TO FIRST RUN, YOU MUST TELL THE PROGRAM WHERE YOUR DATA WILL");
    consoleLocate(3, 1);
    consolePrint("BE FOUND.  PLEASE ANSWER THE FOLLOWING QUESTIONS:");
    std::string drive, folder, format, confirm;
    consoleLocate(5, 5);
    PF_TRY(inputLine("ENTER THE DRIVE YOUR DATA WILL BE ON--", false, &drive));
    consoleLocate(7, 5);
    PF_TRY(inputLine("ENTER THE SUBDIRECTORY THE DATA WILL BE IN (IF ANY)--", true, &folder));
    // The file holds each value in double quotes, and a value read back is at most 255
    // characters: a quote in an answer is left out and a value is cut to what reads back,
    // and the confirmation says so.
    bool quoteDropped = dropQuotes(&drive);
    if (dropQuotes(&folder)) quoteDropped = true;
    folder = normaliseFolder(folder);
    if (drive.find(':') == std::string::npos) drive += ':';
    bool cut = keepReadable(&drive, false);
    if (keepReadable(&folder, true)) cut = true;
    for (;;) {
      consoleLocate(9, 5);
      PF_TRY(inputLine("SPECIFY FILE FORMAT, A FOR ASCII OR R FOR RANDOM--", true, &format));
      format = capitals(format);
      if (format == "A" || format == "R") break;
      consoleLocate(9, 5);
      consolePrint(std::string(70, ' ').c_str());
      consoleLineEnd();
    }
    consoleClear();
    consoleLocate(5, 5);
    consolePrint("YOU HAVE ENTERED THE FOLLOWING:");
    consoleLocate(7, 8);
    // Each label, then its value as a text of its own (a long value starts on the next row).
    consolePrint("DRIVE DATA IS ON = ");
    consolePrint(drive.c_str());
    consoleLocate(9, 8);
    consolePrint("DATA SUBDIRECTORY = ");
    consolePrint(folder.c_str());
    consoleLocate(11, 8);
    consolePrint("FILE FORMAT IS ");
    consolePrint(format == "R" ? "RANDOM" : "ASCII");
    if (quoteDropped) {
      consoleLocate(13, 8);
      consolePrint(SETTINGS_RULE_QUOTE);
    }
    if (cut) {
      consoleLocate(14, 8);
      consolePrint(SETTINGS_RULE_LENGTH);
    }
    consoleLocate(16, 5);
    PF_TRY(inputLine("IS THIS CORRECT", true, &confirm));
    if (!confirm.empty() && (confirm[0] == 'Y' || confirm[0] == 'y')) {
      PF_TRY(writeSettings(drive, folder, format));
      consoleClear();
      return FLOW_RESTART;
    }
  }
}
