// datafix's two directions: RANDOM layout to ASCII layout (A) and back (R).
#include "datafix/convert.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/console.h"
#include "common/dates.h"
#include "common/report.h"
#include "common/pricefile.h"
#include "datafix/cleanfile.h"
#include "datafix/datafix.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

constexpr int SOURCE_FILE = 1;
constexpr int TARGET_FILE = 2;

// The first decimal digit of price - floor(price), read from the shortest decimal text of
// the 4-byte real (the digits the file's own notation means) rather than from its binary
// value, which can lie a little below that text.
static int firstFractionDigit(float price, float whole) {
  char text[160];
  std::to_chars_result written =
      std::to_chars(text, text + sizeof text, price, std::chars_format::fixed);
  if (written.ec != std::errc()) {
    double digit = std::floor(10.0 * (static_cast<double>(price) - static_cast<double>(whole)));
    return digit < 0 ? 0 : digit > 9 ? 9 : static_cast<int>(digit);
  }
  const char* end = written.ptr;
  const char* point = static_cast<const char*>(memchr(text, '.', static_cast<size_t>(end - text)));
  if (point == nullptr || point + 1 >= end) return 0;
  int first = point[1] - '0';
  bool moreDigits = false;
  for (const char* p = point + 2; p < end; p++) {
    if (*p != '0') moreDigits = true;
  }
  if (price >= 0) return first;
  // A negative price: the fraction above the floor is 1 minus the written fraction.
  if (first == 0 && !moreDigits) return 0;
  return moreDigits ? 9 - first : 10 - first;
}

float toEighths(float price) {
  float whole = std::floor(price);
  int digit = firstFractionDigit(price, whole);
  if (digit < 0) digit = 0;
  if (digit >= EIGHTHS_ENTRIES) digit = EIGHTHS_ENTRIES - 1;
  return whole + eighthsTable[digit];
}

static Flow failed(int code, DatafixStep step, const std::string& name) {
  return uncaughtFailure(code, step, name.c_str());
}

// Row: "    Source file --> c:\dta\GM.dat   Target file --> d:\dta\GM.dat". ".dat   Target
// file --> " is one text: it moves to the next row as a whole when it does not fit.
static void printFilePair(int row) {
  consoleLocate(row, 5);
  consolePrint("Source file --> ");
  consolePrint(gDatafix.sourcePrefix.c_str(), static_cast<int>(gDatafix.sourcePrefix.size()));
  consolePrint(gDatafix.ticker.c_str(), static_cast<int>(gDatafix.ticker.size()));
  consolePrint(".dat   Target file --> ");
  printShownName(gDatafix.targetPrefix);
}

Flow convertToAscii() {
  std::string source = datafixPriceFile(gDatafix.sourcePrefix);
  std::string target = datafixPriceFile(gDatafix.targetPrefix);
  int rc = openRecordFileForReading(SOURCE_FILE, source.c_str());
  if (rc != 0) return failed(rc, STEP_SOURCE_RANDOM_OPEN, source);
  consoleLineEnd();
  std::string answer;
  PF_TRY(askLine("Enter the beginning conversion date ", false, &answer));
  gDatafix.beginDay = dayFromDate(answer);
  PF_TRY(askLine("Enter the ending conversion date ", false, &answer));
  gDatafix.endDay = dayFromDate(answer);
  // The target is created only now that the conversion starts: an Esc at a date prompt
  // leaves an existing target as it was.
  rc = fileOpenOutput(TARGET_FILE, target.c_str());
  if (rc != 0) return failed(rc, STEP_TARGET_TEXT_CREATE, target);

  printFilePair(14);
  consoleLocate(15, 8);
  consolePrint("Converting data for the following date:");

  const float limit = gDatafix.endDay;
  for (float n = gDatafix.beginDay; n <= limit; n += 1) {
    // A waiting key stops the conversion; it stays queued for the ticker prompt.
    if (keyWaiting()) return closeFilesOrFail();
    uint8_t bytes[RECORD_LEN];
    rc = readRecord(SOURCE_FILE, n, bytes);
    if (rc != 0) return failed(rc, STEP_RECORD_READ, source);
    PriceRecord record;
    decodeRecord(bytes, &record);
    gDatafix.high = record.high;
    gDatafix.low = record.low;
    gDatafix.close = record.close;
    if (isTradingDay(gDatafix.close)) {
      gDatafix.dateText = dateFromDay(n);
      gDatafix.high = toEighths(gDatafix.high);
      gDatafix.low = toEighths(gDatafix.low);
      gDatafix.close = toEighths(gDatafix.close);
      consoleLocate(15, 49);
      consolePrint(gDatafix.dateText.c_str(), static_cast<int>(gDatafix.dateText.size()));
      printNumber(gDatafix.high);
      consoleNextZone();
      printNumber(gDatafix.low);
      consoleNextZone();
      printNumber(gDatafix.close);
      rc = writeTextLine(TARGET_FILE, gDatafix.dateText, gDatafix.high, gDatafix.low,
                         gDatafix.close);
      if (rc != 0) return failed(rc, STEP_LINE_WRITE, target);
    }
    PF_TRY(stepBoundary());
  }
  return closeFilesOrFail();
}

Flow convertToRandom() {
  consoleClear();
  std::string answer;
  PF_TRY(askLine("Do you want to create a perfectly clean file first? (Y,N)", false, &answer));
  bool inUse = false;
  if (answer == "Y" || answer == "y") PF_TRY(createCleanFile(&inUse));
  if (inUse) return FLOW_GO;

  std::string source = datafixPriceFile(gDatafix.sourcePrefix);
  std::string target = datafixPriceFile(gDatafix.targetPrefix);
  int rc = openRecordFile(TARGET_FILE, target.c_str());
  if (rc != 0) return failed(rc, STEP_TARGET_RANDOM_OPEN, target);
  PF_TRY(lockTarget(target, &inUse));
  if (inUse) return FLOW_GO;
  rc = fileOpenInput(SOURCE_FILE, source.c_str());
  if (rc != 0) return failed(rc, STEP_SOURCE_TEXT_OPEN, source);

  printFilePair(11);
  consoleLocate(13, 8);
  consolePrint("Converting data for the following date:");

  for (;;) {
    bool atEnd = false;
    rc = atEndOfText(SOURCE_FILE, &atEnd);
    if (rc != 0) return failed(rc, STEP_LINE_READ, source);
    if (atEnd) break;
    rc = readTextLine(SOURCE_FILE, &gDatafix.dateText, &gDatafix.high, &gDatafix.low,
                      &gDatafix.close);
    if (rc != 0) return failed(rc, STEP_LINE_READ, source);
    float n = dayFromDate(gDatafix.dateText);
    PriceRecord record{0, gDatafix.high, gDatafix.low, gDatafix.close, 0, 0};
    uint8_t bytes[RECORD_LEN];
    rc = encodeRecord(record, bytes);
    if (rc != 0) return failed(rc, STEP_RECORD_ENCODE, target);
    rc = writeRecord(TARGET_FILE, n, bytes);
    if (rc != 0) return failed(rc, STEP_RECORD_WRITE, target);
    consoleLocate(13, 48);
    consolePrint(gDatafix.dateText.c_str(), static_cast<int>(gDatafix.dateText.size()));
    PF_TRY(stepBoundary());
  }
  return closeFilesOrFail();
}
