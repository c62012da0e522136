// datafix: start-up, the first screen, the Esc restart and the run loop.
#include "datafix/datafix.h"

#include <cstdio>

#include "common/console.h"
#include "common/dates.h"
#include "common/report.h"
#include "datafix/convert.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

DatafixState gDatafix;
float eighthsTable[EIGHTHS_ENTRIES];

void makeEighthsTable() {
  int index = 0;
  for (float value = 0; value <= 0.875f; value += 0.125f) {
    if (index >= EIGHTHS_ENTRIES) break;
    eighthsTable[index++] = value;
  }
}

Flow askLine(const char* prompt, bool questionMark, std::string* answer) {
  PF_TRY(inputLine(prompt, questionMark, answer));
  return stepBoundary();
}

std::string datafixPriceFile(const std::string& prefix) { return prefix + gDatafix.ticker + ".DAT"; }

void printShownName(const std::string& prefix) {
  consolePrint(prefix.c_str(), static_cast<int>(prefix.size()));
  consolePrint(gDatafix.ticker.c_str(), static_cast<int>(gDatafix.ticker.size()));
  consolePrint(".dat");
}

Flow closeFilesOrFail() {
  int failure = 0;
  const char* name = "";
  static char failedName[512];
  for (int slot = 1; slot < FILE_SLOTS; slot++) {
    int rc = fileClose(slot);
    if (rc != 0 && failure == 0) {
      failure = rc;
      snprintf(failedName, sizeof failedName, "%s", fileFailureName());
      name = failedName;
    }
  }
  if (failure != 0) return uncaughtFailure(failure, STEP_CLOSE, name);
  return FLOW_GO;
}

static void startUp() {
  consoleClear();
  armTrap(TRAP_ESC);
  makeMonthLengths();
  makeEighthsTable();
}

static void endWithSlash(std::string* prefix) {
  if (prefix->empty() || prefix->back() != '\\') prefix->push_back('\\');
}

const char* const MESSAGE_TARGET_IN_USE =
    "The target file is in use by another program - hit any key and try again later.";

Flow lockTarget(const std::string& target, bool* inUse) {
  bool locked = false;
  int rc = fileTryLock(2, &locked);
  if (rc != 0) return uncaughtFailure(rc, STEP_TARGET_LOCK, target.c_str());
  *inUse = !locked;
  if (!*inUse) return FLOW_GO;
  fileCloseAll();
  consoleLocate(10, 1);
  consolePrint(MESSAGE_TARGET_IN_USE);
  PF_TRY(waitForKey(true));
  takeKey();
  return FLOW_GO;
}

// Both files bear the same name, so a target folder that is the source folder would have
// the target created over the file being read. Refused before anything is opened.
static Flow refuseSameFile(bool* refused) {
  *refused = false;
  bool same = false;
  std::string source = datafixPriceFile(gDatafix.sourcePrefix);
  std::string target = datafixPriceFile(gDatafix.targetPrefix);
  // A name that cannot be mapped is left to the open that follows, which reports it.
  if (fileSame(source.c_str(), target.c_str(), &same) != 0 || !same) return FLOW_GO;
  *refused = true;
  consoleLocate(10, 1);
  consolePrint("Source and target are the same file - hit any key and enter a different path.");
  PF_TRY(waitForKey(true));
  takeKey();
  return FLOW_GO;
}

// One pass of the first screen and the conversion it asks for.
static Flow firstScreen() {
  consoleColor(14, 1);
  consoleBorder(14);
  consoleClear();
  consoleLocate(2, 1);
  consolePrint("Hit Esc key and return to re-enter the following data:");
  consoleLocate(3, 1);
  consolePrint("======================================================");
  consoleLocate(5, 1);
  PF_TRY(askLine("Enter ticker symbol to convert (or ctrl-break to end)- ", false, &gDatafix.ticker));
  PF_TRY(askLine("Create random file from ASCII (R), or ASCII from random (A)", true,
                 &gDatafix.directionAnswer));
  PF_TRY(askLine("Enter source file drive and path (ex: c:\\dta\\) ", false, &gDatafix.sourcePrefix));
  PF_TRY(askLine("Enter target drive and path (should be different path!)", false,
                 &gDatafix.targetPrefix));
  endWithSlash(&gDatafix.sourcePrefix);
  endWithSlash(&gDatafix.targetPrefix);

  bool refused = false;
  PF_TRY(refuseSameFile(&refused));
  if (refused) return FLOW_GO;

  if (capitals(gDatafix.directionAnswer) == "R") return convertToRandom();
  return convertToAscii();
}

// Start-up, then the first screen over and over until Esc, Ctrl+Break or a failure.
static Flow session() {
  startUp();
  for (;;) PF_TRY(firstScreen());
}

void datafixReset() {
  fileCloseAll();
  disarmAllTraps();
  gDatafix = DatafixState{};
  for (float& entry : eighthsTable) entry = 0;
  gFailure = Failure{};
}

int datafixRun() {
  datafixReset();
  for (;;) {
    Flow flow = session();
    if (flow == FLOW_TRAP || flow == FLOW_RESTART) {
      // The Esc handler: clear the screen, close all files, return all state to empty or
      // zero (pending trap presses included) and run start-up again.
      TrapKey key;
      takeTrapEvent(&key);
      consoleClear();
      datafixReset();
      continue;
    }
    // Ctrl+Break: the files are closed as they stand (the lines and records written so far
    // stay). An uncaught failure: the records written so far stay; a text target being
    // written is dropped, so the old one stays whole.
    if (flow == FLOW_FATAL) fileAbandonAll();
    else fileCloseAll();
    return flow == FLOW_FATAL ? 3 : 0;
  }
}
