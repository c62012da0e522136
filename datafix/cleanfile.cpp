// datafix's clean-file step: an all-zero record for every day from 1 up to a chosen date.
#include "datafix/cleanfile.h"

#include <cstdint>

#include "common/console.h"
#include "common/dates.h"
#include "common/report.h"
#include "common/pricefile.h"
#include "datafix/datafix.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/platform.h"

// lockTarget locks slot 2 by a literal number of its own, so the two must change together.
constexpr int TARGET_FILE = 2;

Flow createCleanFile(bool* inUse) {
  std::string answer;
  PF_TRY(askLine("Enter the date to clean up to (today plus about 3 months is good)", true,
                 &answer));
  // An answer that reads as day 0 gives the loop below no pass, so no record is written.
  const float lastDay = dayFromDate(answer);
  std::string target = datafixPriceFile(gDatafix.targetPrefix);
  int rc = openRecordFile(TARGET_FILE, target.c_str());
  if (rc != 0) return uncaughtFailure(rc, STEP_CLEAN_OPEN, target.c_str());
  PF_TRY(lockTarget(target, inUse));
  // lockTarget has already closed every file and waited for a key, so there is nothing left to
  // release here.
  if (*inUse) return FLOW_GO;
  uint8_t zero[RECORD_LEN];
  // Encoded once, because every day gets the same bytes.
  rc = encodeRecord(PriceRecord{0, 0, 0, 0, 0, 0}, zero);
  if (rc != 0) return uncaughtFailure(rc, STEP_CLEAN_WRITE, target.c_str());

  consoleLocate(4, 5);
  consolePrint("Target --> ");
  printShownName(gDatafix.targetPrefix);
  consoleLocate(4, 38);
  consolePrint("Now working on #");
  consoleLocate(5, 38);
  consolePrint("Target number is ");
  printNumber(lastDay);
  consoleLineEnd();

  for (float q = 1; q <= lastDay; q += 1) {
    consoleLocate(4, 55);
    printNumber(q);
    rc = writeRecord(TARGET_FILE, q, zero);
    if (rc != 0) return uncaughtFailure(rc, STEP_CLEAN_WRITE, target.c_str());
    // An Esc or Ctrl+Break can leave the loop here, between two whole records; those already
    // written stay.
    PF_TRY(stepBoundary());
  }
  // Closing frees slot 2, which convertToRandom opens again for the same target.
  return closeFilesOrFail();
}
