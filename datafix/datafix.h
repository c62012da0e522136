#pragma once
#include <string>

#include "platform/flow.h"

// datafix's run loop. Returns the exit status: 0 after Ctrl+Break, 3 after an uncaught
// failure (gFailure holds its report, printed by the caller once the machine is restored).
int datafixRun();

// The Esc restart of datafix, also the one reset of the tests and tools before they drive
// a piece of it: every file closed, every key trap disarmed, all state (gFailure included)
// back to empty or zero. datafixRun does it before its first start-up.
void datafixReset();

// ---- Inside the utility (shared by its source files and its tests) ----

// All of datafix's state. A restart returns every field to empty text or zero.
struct DatafixState {
  std::string ticker;
  std::string directionAnswer;
  std::string sourcePrefix;   // ends in "\" once the first screen has normalised it
  std::string targetPrefix;
  float beginDay, endDay;     // direction A's date range
  std::string dateText;       // the date of the record or line in hand
  float high, low, close;     // the prices of the record or line in hand
};
extern DatafixState gDatafix;

constexpr int EIGHTHS_ENTRIES = 11;
// Entries 0-7 hold 0, .125, ... .875; entries 8-10 hold 0 (digits 8 and 9 drop the fraction).
extern float eighthsTable[EIGHTHS_ENTRIES];
void makeEighthsTable();

// Where an uncaught failure happened (the location of its report).
enum DatafixStep {
  STEP_SOURCE_RANDOM_OPEN = 110,   // direction A: the RANDOM source
  STEP_TARGET_TEXT_CREATE = 120,   // direction A: the text target
  STEP_RECORD_READ = 130,
  STEP_LINE_WRITE = 140,
  STEP_TARGET_RANDOM_OPEN = 210,   // direction R: the RANDOM target
  STEP_SOURCE_TEXT_OPEN = 220,     // direction R: the text source
  STEP_LINE_READ = 230,
  STEP_RECORD_ENCODE = 240,
  STEP_RECORD_WRITE = 250,
  STEP_TARGET_LOCK = 260,          // direction R and the clean-file step: the writer's lock
  STEP_CLEAN_OPEN = 310,           // the clean-file step
  STEP_CLEAN_WRITE = 320,
  STEP_CLOSE = 400,
};

// A prompt of the utility: inputLine, then the step boundary that follows every prompt
// (an Esc typed at the prompt restarts here, its answer discarded).
Flow askLine(const char* prompt, bool questionMark, std::string* answer);
// The price file of the ticker in a folder: prefix + ticker + ".DAT".
std::string datafixPriceFile(const std::string& prefix);
// Prints prefix, ticker and ".dat" at the cursor, each a text of its own.
void printShownName(const std::string& prefix);
// Closes every file (fileCloseAll); a failure of a close (data that could not be
// written) is uncaught and ends the utility.
Flow closeFilesOrFail();

// Takes the writer's lock of the RANDOM target open in file 2, so that two conversions
// never write into one file at once. When another program holds it, *inUse: the user is
// told the file is in use, a key is waited for and taken, and all files are closed (the
// caller goes back to the first screen).
Flow lockTarget(const std::string& target, bool* inUse);
extern const char* const MESSAGE_TARGET_IN_USE;
