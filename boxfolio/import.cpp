// boxfolio/import.cpp: `boxfolio import`, a CSV download into a ticker's price file.
//
// The file comes out byte for byte as datafix writes those days:
//   RANDOM layout: as direction R writes them from text lines of the same dates and
//     numbers: record n (the day's number) holds 0, high, low, close, 0, 0, the prices being
//     the 4-byte reals a text price file's reader makes of the CSV's digits; the records of
//     other days stay as they were (zero in a new file).
//   ASCII layout: one line a day in date order, the day's 8-character date text, then high,
//     low and close each as the number text of the same 4-byte real (what chart reads back
//     is that real: the CSV's own prices, not direction A's eighths, which turn the stored
//     fractions of a RANDOM file into text), and only days whose close passes the
//     trading-day test.
// Days that the layout cannot hold are left out and counted, never moved onto other days.
// Every price is checked against the layout before anything is written: a file is imported
// whole or not at all.
#include "boxfolio/import.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boxfolio/output.h"
#include "boxfolio/series.h"
#include "chart/startup.h"
#include "chart/state.h"
#include "common/pricefile.h"
#include "common/cmdline.h"
#include "common/report.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/hostfile.h"

namespace {

constexpr int TARGET_SLOT = 1;
constexpr int ASCII_LINES = 2000;   // what chart reads of an ASCII-layout file
constexpr int FIRST_YEAR = 1983, LAST_YEAR = 1999;

struct ImportOptions {
  const char* input;
  std::string ticker;
  Layout layout;
  bool hasFolder;
  std::string folder;
  bool hasFrom, hasTo;
  int32_t from, to;                 // date keys (YYYYMMDD)
  bool closeAdj;                    // --close adj
};

// What was left out of the days the CSV holds, and why.
struct LeftOut {
  int beforeFrom, afterTo;
  int notTrading;                   // close outside 0.5 to 20000: readers take it as no trading
  int outsideCalendar;              // RANDOM: no record for the day
  int beyondLines;                  // ASCII: more than chart reads
};

const char* const kUsage =
    "usage: boxfolio import FILE.csv --ticker T [--layout ascii|random] [--folder DIR]\n"
    "                       [--from DATE] [--to DATE] [--close adj]\n";

void printHelp() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "Reads a CSV download (a header row naming Date and Close, and High and Low where the\n"
      "file has them; FILE '-' is the standard input) and writes the ticker's price file as\n"
      "datafix writes those days. The layout and folder default to those of CORVALE in the\n"
      "working folder, else the ASCII layout in the working folder.\n"
      "\n"
      "  --ticker T        the ticker: the price file is T.DAT\n"
      "  --layout L        ascii (at most 2000 days, the prices as they are) or random (the days\n"
      "                    of 1983-1999, written into an existing file in place)\n"
      "  --folder DIR      the folder of the price file\n"
      "  --from, --to DATE only the days from, or up to, DATE (YYYY-MM-DD, YYYYMMDD, M/D/YYYY\n"
      "                    or M/D/YY; a two-digit year is 1950 to 2049)\n"
      "  --close adj       the CSV's Adj Close is the close (default: its Close)\n",
      stdout);
}

int usageError(const char* what, const char* arg = "") {
  std::string said = what;
  while (*arg && !said.empty() && (said.back() == ' ' || said.back() == ':')) said.pop_back();
  return usageFailure("boxfolio", "import", said.c_str(), *arg ? arg : nullptr);
}

bool sameText(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

// Parses the arguments; returns -1 to go on, else the exit status.
int parseOptions(int argc, char** argv, ImportOptions* o) {
  *o = ImportOptions{};
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      printHelp();
      return 0;
    }
    // --name value, or --name=value
    const char* names[] = {"--ticker", "--layout", "--folder", "--from", "--to", "--close"};
    const char* value = nullptr;
    int which = -1;
    for (int k = 0; k < 6; k++) {
      size_t n = std::strlen(names[k]);
      if (std::strncmp(a, names[k], n) == 0 && (a[n] == 0 || a[n] == '=')) {
        which = k;
        if (a[n] == '=') value = a + n + 1;
        else if (i + 1 < argc) value = argv[++i];
        else return usageError("a value is missing after ", a);
        break;
      }
    }
    if (which < 0) {
      if (a[0] == '-' && a[1] != 0) return usageError("unknown option ", a);
      if (o->input) return usageError("one CSV file at a time; also given: ", a);
      o->input = a;
      continue;
    }
    switch (which) {
      case 0:
        o->ticker = value;
        break;
      case 1:
        if (sameText(value, "ascii") || sameText(value, "a")) o->layout = LAYOUT_ASCII;
        else if (sameText(value, "random") || sameText(value, "r")) o->layout = LAYOUT_RANDOM;
        else return usageError("--layout is ascii or random, not ", value);
        break;
      case 2:
        o->hasFolder = true;
        o->folder = value;
        break;
      case 5:
        if (std::strcmp(value, "adj") == 0) o->closeAdj = true;
        else if (std::strcmp(value, "close") == 0) o->closeAdj = false;
        else return usageError("--close is close or adj, not ", value);
        break;
      default: {
        CsvDay d{};
        if (!parseCsvDate(value, std::strlen(value), &d.year, &d.month, &d.day))
          return usageError(
              "dates are YYYY-MM-DD, YYYYMMDD, M/D/YYYY or M/D/YY (1950 to 2049), of a day that exists; not ", value);
        if (which == 3) {
          o->hasFrom = true;
          o->from = csvDateKey(d);
        } else {
          o->hasTo = true;
          o->to = csvDateKey(d);
        }
      }
    }
  }
  if (!o->input) return usageError("which CSV file? (- for the standard input)");
  if (o->ticker.empty()) return usageError("--ticker names the ticker whose price file is written");
  for (char c : o->ticker) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return usageError("a ticker is a plain file name (no folders, no control characters): ", o->ticker.c_str());
  }
  if (o->hasFrom && o->hasTo && o->from > o->to) return usageError("--from is after --to");
  return -1;
}

void formatDate(const CsvDay& d, char* buf, size_t size) {
  std::snprintf(buf, size, "%04d-%02d-%02d", d.year, d.month, d.day);
}

void formatKey(int32_t key, char* buf, size_t size) {
  std::snprintf(buf, size, "%04d-%02d-%02d", key / 10000, key / 100 % 100, key % 100);
}

// The target's folder and layout: the options, else CORVALE in the working folder (read as
// chart reads it), else the ASCII layout in the working folder. Returns false (with the
// message written) when CORVALE is there but cannot be read.
bool chooseTarget(const ImportOptions& o, std::string* prefix, Layout* layout) {
  *layout = o.layout;
  *prefix = "";
  if (o.hasFolder) {
    *prefix = o.folder;
    if (!prefix->empty() && prefix->back() != '/' && prefix->back() != '\\') *prefix += '/';
  }
  if (o.layout != LAYOUT_ANY && o.hasFolder) return true;
  // A settings file that is there but cannot be read is no absent one: it may name the
  // RANDOM folder the import belongs in.
  Settings settings{};
  bool found = false;
  std::string messages;
  const bool read = readSettingsFile(&settings, &found, &messages);
  std::fputs(messages.c_str(), stderr);
  if (!read) return false;
  if (*layout == LAYOUT_ANY) *layout = found && settings.format == "R" ? LAYOUT_RANDOM : LAYOUT_ASCII;
  if (!o.hasFolder && found) *prefix = settings.drive + settings.folder;
  return true;
}

// The name the host gives the file ("DJ.DAT", "data/DJ.DAT"), for the messages.
std::string shownName(const std::string& name) {
  char host[PATH_MAX];
  if (mapFileName(name.c_str(), true, host, sizeof host) != 0) return printableName(name.c_str());
  const char* h = host;
  if (h[0] == '.' && h[1] == '/') h += 2;
  return printableName(h);
}

// What is at the target now: nothing, an empty file, text, or binary records.
enum TargetKind { TARGET_NONE, TARGET_EMPTY, TARGET_TEXT, TARGET_RECORDS };

int inspectTarget(const std::string& name, TargetKind* kind) {
  *kind = TARGET_NONE;
  int e = fileOpenInput(TARGET_SLOT, name.c_str());
  if (e == FAIL_FILE_NOT_FOUND) return 0;
  if (e) return e;
  const uint8_t* span = nullptr;
  int len = 0;
  e = fileInputSpan(TARGET_SLOT, &span, &len);
  fileClose(TARGET_SLOT);
  if (e) return e;
  if (len == 0) {
    *kind = TARGET_EMPTY;
    return 0;
  }
  // Every record of the RANDOM layout holds zero bytes (its spare fields, at the least);
  // text has none.
  int look = len < 4096 ? len : 4096;
  *kind = std::memchr(span, 0, static_cast<size_t>(look)) ? TARGET_RECORDS : TARGET_TEXT;
  return 0;
}

int writeAsciiFile(const std::string& name, const std::vector<CsvDay>& days) {
  if (int e = fileOpenReplacement(TARGET_SLOT, name.c_str(), false)) return e;
  for (const CsvDay& d : days) {
    int e = writeTextLine(TARGET_SLOT, asciiDateText(d), d.high, d.low, d.close);
    if (e) {
      fileClose(TARGET_SLOT);
      return e;
    }
  }
  return fileCommit(TARGET_SLOT);
}

int writeDayRecords(const std::vector<CsvDay>& days) {
  for (const CsvDay& d : days) {
    PriceRecord record{0, d.high, d.low, d.close, 0, 0};
    uint8_t bytes[RECORD_LEN];
    if (int e = encodeRecord(record, bytes)) return e;
    if (int e = writeRecord(TARGET_SLOT, static_cast<float>(randomDayNumber(d)), bytes)) return e;
  }
  return 0;
}

enum RandomOutcome { RANDOM_WRITTEN, RANDOM_BUSY, RANDOM_FAILED, RANDOM_FAILED_PART_WAY };

// A new RANDOM file is made whole beside the name and takes it only if no file holds the
// name by then; into an existing one the days are written in place, as datafix's direction R
// writes them, under its lock, with the room for them taken first.
RandomOutcome writeRandomFile(const std::string& name, const std::vector<CsvDay>& days, bool exists, int* failure) {
  *failure = 0;
  if (!exists) {
    if ((*failure = fileOpenReplacement(TARGET_SLOT, name.c_str(), true)) != 0) return RANDOM_FAILED;
    if ((*failure = writeDayRecords(days)) != 0) {
      fileClose(TARGET_SLOT);
      return RANDOM_FAILED;
    }
    bool taken = false;
    if ((*failure = fileCommit(TARGET_SLOT, true, &taken)) != 0) return RANDOM_FAILED;
    if (taken) return RANDOM_WRITTEN;
    // Another program made the file meanwhile: write into it, like into any existing one.
  }
  if ((*failure = fileOpenRecord(TARGET_SLOT, name.c_str())) != 0) return RANDOM_FAILED;
  bool locked = false;
  if ((*failure = fileTryLock(TARGET_SLOT, &locked)) != 0 || !locked) {
    fileClose(TARGET_SLOT);
    return locked || *failure ? RANDOM_FAILED : RANDOM_BUSY;
  }
  if ((*failure = fileReserveRecords(TARGET_SLOT, randomDayNumber(days.back()))) != 0) {
    fileClose(TARGET_SLOT);
    return RANDOM_FAILED;
  }
  *failure = writeDayRecords(days);
  if (*failure == 0) *failure = fileSync(TARGET_SLOT);
  int c = fileClose(TARGET_SLOT);
  if (*failure == 0) *failure = c;
  return *failure ? RANDOM_FAILED_PART_WAY : RANDOM_WRITTEN;
}

// The message of a target that could not be written (another run writing it is in use).
// `existed`: there was a file to stay as it was.
void reportWriteFailure(const std::string& shown, int e, bool existed) {
  if (e == FAIL_FILE_ALREADY_OPEN)
    std::fprintf(stderr, "boxfolio: %s: in use by another program (an import?); nothing written\n", shown.c_str());
  else
    std::fprintf(stderr, "boxfolio: %s: cannot be written: %s; %s\n", shown.c_str(), writeFailureText(e).c_str(),
                 existed ? "the file is as it was" : "no file made");
}

// A price the layout cannot hold, with its line; empty when every price fits. The ASCII
// layout holds any 4-byte real (the reader has refused larger ones); a RANDOM record holds
// the MBF reals, below 2^127.
std::string unstorable(const char* input, const std::vector<CsvDay>& days, bool random) {
  if (!random) return "";
  for (const CsvDay& d : days) {
    const float prices[3] = {d.high, d.low, d.close};
    const char* names[3] = {"high", "low", "close"};
    for (int k = 0; k < 3; k++) {
      uint8_t b[4];
      if (mbfEncode(prices[k], b) == 0) continue;
      char text[240];
      std::snprintf(text, sizeof text,
                    "boxfolio: %s:%d: the %s %g is beyond what the RANDOM layout holds (below 1.7E+38); nothing "
                    "written\n",
                    printableName(input).c_str(), d.line, names[k], static_cast<double>(prices[k]));
      return text;
    }
  }
  return "";
}

void appendReason(std::string* text, int count, const char* why) {
  if (count == 0) return;
  if (!text->empty()) *text += ", ";
  char n[16];
  std::snprintf(n, sizeof n, "%d ", count);
  *text += n;
  *text += why;
}

std::string leftOutText(const LeftOut& left, const ImportOptions& o) {
  std::string reasons;
  char date[16], why[32];
  if (left.beforeFrom) {
    formatKey(o.from, date, sizeof date);
    std::snprintf(why, sizeof why, "before %s", date);
    appendReason(&reasons, left.beforeFrom, why);
  }
  if (left.afterTo) {
    formatKey(o.to, date, sizeof date);
    std::snprintf(why, sizeof why, "after %s", date);
    appendReason(&reasons, left.afterTo, why);
  }
  appendReason(&reasons, left.notTrading, "with a close outside 0.5 to 20000 (read as no trading)");
  appendReason(&reasons, left.outsideCalendar,
               "outside the RANDOM calendar (1983 to 1999, no February 29 in 1992 or 1996)");
  appendReason(&reasons, left.beyondLines,
               o.hasFrom ? "newer than the first 2000 from --from (chart reads 2000 lines of an ASCII file; "
                           "--from chooses another window)"
                         : "older than the newest 2000 (chart reads 2000 lines of an ASCII file; --from "
                           "chooses another window)");
  int total = left.beforeFrom + left.afterTo + left.notTrading + left.outsideCalendar + left.beyondLines;
  if (total == 0) return "no days left out";
  char head[32];
  std::snprintf(head, sizeof head, "%d day%s left out: ", total, total == 1 ? "" : "s");
  return head + reasons;
}

}  // namespace

bool inRandomCalendar(const CsvDay& d) {
  if (d.year < FIRST_YEAR || d.year > LAST_YEAR) return false;
  return !(d.month == 2 && d.day == 29 && d.year != 1984 && d.year != 1988);
}

int32_t randomDayNumber(const CsvDay& d) {
  static const int32_t kBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int32_t n = 0;
  for (int32_t y = FIRST_YEAR; y < d.year; y++) n += (y == 1984 || y == 1988) ? 366 : 365;
  n += kBefore[d.month];
  if (d.month > 2 && (d.year == 1984 || d.year == 1988)) n += 1;
  return n + d.day;
}

std::string asciiDateText(const CsvDay& d) {
  char text[9];
  text[0] = d.month >= 10 ? static_cast<char>('0' + d.month / 10) : ' ';
  text[1] = static_cast<char>('0' + d.month % 10);
  text[2] = '/';
  text[3] = d.day >= 10 ? static_cast<char>('0' + d.day / 10) : ' ';
  text[4] = static_cast<char>('0' + d.day % 10);
  text[5] = '/';
  text[6] = static_cast<char>('0' + d.year / 10 % 10);
  text[7] = static_cast<char>('0' + d.year % 10);
  text[8] = 0;
  return std::string(text, 8);
}

int importMain(int argc, char** argv) {
  ImportOptions o;
  int status = parseOptions(argc, argv, &o);
  if (status >= 0) return status;

  std::vector<CsvDay> days;
  CsvOptions csv;
  csv.closeAdj = o.closeAdj;
  if (!readCsvDays(o.input, &days, csv)) return 1;

  std::string prefix;
  Layout layout;
  if (!chooseTarget(o, &prefix, &layout)) return 1;
  const std::string name = prefix + o.ticker + ".DAT";
  const std::string shown = shownName(name);
  char host[PATH_MAX];
  if (mapFileName(name.c_str(), true, host, sizeof host) == 0 && refuseOutputOverInput("import", host, o.input)) return 2;

  // The days the layout can hold, in date order.
  LeftOut left{};
  std::vector<CsvDay> kept;
  kept.reserve(days.size());
  for (const CsvDay& d : days) {
    int32_t key = csvDateKey(d);
    if (o.hasFrom && key < o.from) left.beforeFrom++;
    else if (o.hasTo && key > o.to) left.afterTo++;
    else if (!isTradingDay(d.close)) left.notTrading++;
    else if (layout == LAYOUT_RANDOM && !inRandomCalendar(d)) left.outsideCalendar++;
    else kept.push_back(d);
  }
  if (layout == LAYOUT_ASCII && kept.size() > static_cast<size_t>(ASCII_LINES)) {
    left.beyondLines = static_cast<int>(kept.size()) - ASCII_LINES;
    if (o.hasFrom) kept.resize(ASCII_LINES);
    else kept.erase(kept.begin(), kept.end() - ASCII_LINES);
  }
  if (kept.empty()) {
    std::fprintf(stderr, "boxfolio: %s: nothing written to %s: %s\n", printableName(o.input).c_str(), shown.c_str(),
                 leftOutText(left, o).c_str());
    return 1;
  }

  TargetKind kind;
  if (int e = inspectTarget(name, &kind)) {
    std::fprintf(stderr, "boxfolio: %s: cannot be written: %s\n", shown.c_str(), failureMeaning(e));
    return 1;
  }
  if (layout == LAYOUT_RANDOM && kind == TARGET_TEXT) {
    std::fprintf(stderr,
                 "boxfolio: %s: holds text, not RANDOM-layout records; nothing written (move it away, or "
                 "import with --layout ascii)\n",
                 shown.c_str());
    return 1;
  }
  if (layout == LAYOUT_ASCII && kind == TARGET_RECORDS) {
    std::fprintf(stderr,
                 "boxfolio: %s: holds RANDOM-layout records, which an ASCII file would replace; nothing "
                 "written (move it away, or import with --layout random)\n",
                 shown.c_str());
    return 1;
  }

  const std::string fault = unstorable(o.input, kept, layout == LAYOUT_RANDOM);
  if (!fault.empty()) {
    std::fputs(fault.c_str(), stderr);
    return 1;
  }
  if (layout == LAYOUT_ASCII) {
    if (int e = writeAsciiFile(name, kept)) {
      reportWriteFailure(shown, e, kind != TARGET_NONE);
      return 1;
    }
  } else {
    int e = 0;
    switch (writeRandomFile(name, kept, kind != TARGET_NONE, &e)) {
      case RANDOM_WRITTEN: break;
      case RANDOM_BUSY:
        std::fprintf(stderr, "boxfolio: %s: in use by another program (a conversion?); nothing written\n",
                     shown.c_str());
        return 1;
      case RANDOM_FAILED:
        reportWriteFailure(shown, e, kind != TARGET_NONE);
        return 1;
      case RANDOM_FAILED_PART_WAY:
        std::fprintf(stderr,
                     "boxfolio: %s: writing failed part-way: %s; the records written before stay, each "
                     "whole\n",
                     shown.c_str(), failureMeaning(e));
        return 1;
    }
  }

  reportInPlace(shown);
  char first[16], last[16];
  formatDate(kept.front(), first, sizeof first);
  formatDate(kept.back(), last, sizeof last);
  std::printf("%s: %zu day%s written, %s to %s, to %s (%s layout); %s\n", printableName(o.ticker.c_str()).c_str(), kept.size(),
              kept.size() == 1 ? "" : "s", first, last, shown.c_str(), layout == LAYOUT_RANDOM ? "RANDOM" : "ASCII",
              leftOutText(left, o).c_str());
  // The file is written; a summary that cannot be told (a full disk, a closed output) is a
  // failure all the same, for a script that reads it.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "boxfolio: import: the summary cannot be written to the standard output: %s (%s is written)\n",
                 std::strerror(errno), shown.c_str());
    return 1;
  }
  return 0;
}
