// datafix under failing files, any key sequence, and large or hostile price files: the
// whole utility on the headless double, each run in a confined temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/report.h"
#include "datafix/datafix.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "support/reliability.h"

namespace {

using namespace rely;

constexpr int64_t kBudget = 4'000'000;
constexpr size_t kBuffer = 65520;  // a file's buffer: 2,730 records of 24 bytes

int runDatafix(const std::string& script, const Injected* fault = nullptr, int64_t budget = kBudget) {
  headlessStart();
  datafixReset();
  headlessSetBoundaryBudget(budget);
  arm(fault);
  headlessType(script.c_str());
  return datafixRun();
}

std::string first(const std::string& ticker, const std::string& direction) {
  return ticker + "{Enter}" + direction + "{Enter}src{Enter}dst{Enter}";
}

// Record n (from 1) of a RANDOM-layout image; zeros past its end.
std::string recordOf(const std::string& image, size_t n) {
  size_t at = (n - 1) * RECORD_LEN;
  std::string r = at < image.size() ? image.substr(at, RECORD_LEN) : "";
  r.resize(RECORD_LEN, '\0');
  return r;
}

void setRecord(std::string* image, size_t n, const std::string& bytes) {
  if (image->size() < n * RECORD_LEN) image->resize(n * RECORD_LEN, '\0');
  image->replace((n - 1) * RECORD_LEN, RECORD_LEN, bytes);
}

// A target file with something in every record but never an all-zero one, so that what
// the utility wrote, and what it did not, can both be told.
std::string garbageImage(size_t records) {
  std::string image(records * RECORD_LEN, '\0');
  for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<char>(0xA5 ^ (i * 31 / 7));
  for (size_t n = 1; n <= records; n++) image[(n - 1) * RECORD_LEN + 23] = static_cast<char>(0x5A);
  return image;
}

bool sameRecords(const std::string& a, const std::string& b) {
  size_t n = std::max(a.size(), b.size()) / RECORD_LEN + 1;
  for (size_t i = 1; i <= n; i++)
    if (recordOf(a, i) != recordOf(b, i)) return false;
  return true;
}

// The names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What direction R writes: each line's record, in the order of the lines.
struct Written {
  size_t day;
  std::string bytes;
  std::string date;
};

std::vector<Written> linesOf(const std::vector<Quote>& q, size_t from, size_t to) {
  std::vector<Written> v;
  for (size_t i = from; i < to; i++)
    v.push_back({static_cast<size_t>(dayOf(q[i])), recordBytes(q[i].close, q[i].close, q[i].close), dateText(q[i])});
  return v;
}

// The target after the first m lines went onto base.
std::string afterLines(const std::string& base, const std::vector<Written>& lines, size_t m) {
  std::string image = base;
  for (size_t i = 0; i < m; i++) setRecord(&image, lines[i].day, lines[i].bytes);
  return image;
}

// How many lines are in the target: it must be base with exactly the first m lines on it,
// for some m; -1 when it is no such state.
long linesIn(const std::string& target, const std::string& base, const std::vector<Written>& lines) {
  long m = 0;
  for (size_t i = 0; i < lines.size(); i++)
    if (recordOf(target, lines[i].day) == lines[i].bytes) m = static_cast<long>(i) + 1;
  return sameRecords(target, afterLines(base, lines, static_cast<size_t>(m))) ? m : -1;
}

// The lines strictly before the one whose date is in hand (all lines of an earlier date
// must be in the target, whatever became of the line in hand).
size_t linesBeforeInHand(const std::vector<std::string>& dates) {
  if (gDatafix.dateText.empty()) return 0;
  auto it = std::find(dates.begin(), dates.end(), gDatafix.dateText);
  return it == dates.end() ? 0 : static_cast<size_t>(it - dates.begin());
}

// ---------------------------------------------------------------------------------------
// Fault sweeps: a whole conversion in each direction, with and without the clean-file
// step, with every file operation failing in turn. Nothing is caught in datafix: every run
// ends with the report of the code; the source is never touched; what was written before
// the failure is in the target.

// Direction A writes its text target whole: whatever fails, the old target is there as it
// was and no new file is left beside it; only a failing close of the source, once the
// target was complete, leaves the new target.
TEST(DatafixFaultSweep, RandomToAsciiKeepsTheSourceAndTheOldTargetWhole) {
  Workdir dir;
  const std::vector<Quote>& q = djia();
  const std::string source = djiaRandom(0, q.size());
  const std::string oldTarget = "\" 1/ 3/83\",1,1,1\r\n";
  const std::string script = first("DJ", "A") + "1/1/83{Enter}12/31/99{Enter}";
  std::string clean;
  SweepCounts counts = faultSweep({FAULT_OPEN, FAULT_READ, FAULT_WRITE, FAULT_CLOSE}, [&](const Injected* f) {
    put("src/DJ.DAT", source);
    put("dst/DJ.DAT", oldTarget);
    int status = runDatafix(script, f);
    ASSERT_TRUE(get("src/DJ.DAT") == source) << "the source changed";
    std::string target = get("dst/DJ.DAT");
    EXPECT_EQ(folderEntries("dst"), std::vector<std::string>{"DJ.DAT"}) << "a new file was left behind";
    if (!f) {
      ASSERT_EQ(status, 0);
      clean = target;
      std::vector<std::string> cleanDates;
      for (size_t at = 0; at < clean.size(); at = clean.find('\n', at) + 1) cleanDates.push_back(clean.substr(at + 1, 8));
      // One line a record: 2/29/96 and 3/1/96 are one day in the programs' calendar.
      std::vector<int> days;
      for (const Quote& x : q) days.push_back(dayOf(x));
      ASSERT_EQ(cleanDates.size(), static_cast<size_t>(std::unique(days.begin(), days.end()) - days.begin()));
      return;
    }
    EXPECT_EQ(status, 3);
    EXPECT_EQ(gFailure.code, f->code);
    EXPECT_STRNE(gFailure.file, "");
    const bool sourceCloseAlone = f->kind == FAULT_CLOSE && f->nth == 1 && !f->persistent;
    EXPECT_TRUE(target == (sourceCloseAlone ? clean : oldTarget))
        << target.size() << " bytes, neither the old target nor the whole new one";
  });
  printf("[ sweep    ] datafix A          opens %lld, reads %lld, writes %lld, closes %lld: %d runs\n",
         counts.ops[FAULT_OPEN], counts.ops[FAULT_READ], counts.ops[FAULT_WRITE], counts.ops[FAULT_CLOSE],
         counts.runs);
  EXPECT_GE(counts.ops[FAULT_READ], 3);
  EXPECT_GE(counts.ops[FAULT_WRITE], 2);
}

TEST(DatafixFaultSweep, AsciiToRandomKeepsTheSourceAndEveryRecordWrittenBefore) {
  const std::vector<Quote>& q = djia();
  const std::string source = djiaAscii(0, q.size());
  const std::vector<Written> lines = linesOf(q, 0, q.size());
  std::vector<std::string> dates;
  for (const Written& w : lines) dates.push_back(w.date);
  makeMonthLengths();
  const size_t cleanUpTo = static_cast<size_t>(dayFromDate("12/31/99"));
  const std::string oldTarget = garbageImage(cleanUpTo);
  std::string zeros(cleanUpTo * RECORD_LEN, '\0');
  for (bool cleanStep : {false, true}) {
    SCOPED_TRACE(cleanStep ? "with the clean-file step" : "without the clean-file step");
    Workdir dir;
    const std::string script = first("DJ", "R") + (cleanStep ? "Y{Enter}12/31/99{Enter}" : "N{Enter}");
    // The conversion writes its lines onto the target as it was, or onto the zeros of the
    // clean-file step.
    const std::string base = cleanStep ? zeros : oldTarget;
    SweepCounts counts = faultSweep({FAULT_OPEN, FAULT_READ, FAULT_WRITE, FAULT_CLOSE}, [&](const Injected* f) {
      put("src/DJ.DAT", source);
      put("dst/DJ.DAT", oldTarget);
      int status = runDatafix(script, f);
      ASSERT_TRUE(get("src/DJ.DAT") == source) << "the source changed";
      std::string target = get("dst/DJ.DAT");
      if (!f) {
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(sameRecords(target, afterLines(base, lines, lines.size())));
        return;
      }
      EXPECT_EQ(status, 3);
      EXPECT_EQ(gFailure.code, f->code);
      EXPECT_STRNE(gFailure.file, "");
      long m = linesIn(target, base, lines);
      if (m < 0 && cleanStep) {
        // A failure in the clean-file step: zeros from record 1 up to some record, the old
        // records after it.
        size_t zeroed = 0;
        while (zeroed < cleanUpTo && recordOf(target, zeroed + 1) == std::string(RECORD_LEN, '\0')) zeroed++;
        std::string expected = oldTarget;
        expected.replace(0, zeroed * RECORD_LEN, zeros.substr(0, zeroed * RECORD_LEN));
        EXPECT_TRUE(sameRecords(target, expected)) << "neither a part of the clean-file step nor of the lines";
        return;
      }
      ASSERT_GE(m, 0) << "the target is not the old one with a first part of the lines on it";
      // The clean-file step makes the first close and its writes come first.
      const long long cleanCloses = cleanStep ? 1 : 0;
      const long long cleanWrites = cleanStep ? static_cast<long long>((cleanUpTo * RECORD_LEN + kBuffer - 1) / kBuffer) : 0;
      if (f->kind == FAULT_CLOSE) {
        // After the conversion (it was complete) or after the clean-file step (nothing yet).
        EXPECT_EQ(m, f->nth > cleanCloses ? static_cast<long>(lines.size()) : 0);
      } else if (f->kind == FAULT_WRITE) {
        // The windows written before the failing one hold their lines.
        const size_t flushedDays = f->nth - 1 > cleanWrites ? static_cast<size_t>(f->nth - 1 - cleanWrites) * (kBuffer / RECORD_LEN) : 0;
        size_t due = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const Written& w) { return w.day <= flushedDays; }));
        EXPECT_GE(static_cast<size_t>(m), due);
      } else if (gDatafix.dateText != "") {
        EXPECT_GE(static_cast<size_t>(m), linesBeforeInHand(dates));
      }
    });
    printf("[ sweep    ] datafix R %s opens %lld, reads %lld, writes %lld, closes %lld: %d runs\n",
           cleanStep ? "clean   " : "        ", counts.ops[FAULT_OPEN], counts.ops[FAULT_READ],
           counts.ops[FAULT_WRITE], counts.ops[FAULT_CLOSE], counts.runs);
    EXPECT_GE(counts.ops[FAULT_READ], 3);
    EXPECT_GE(counts.ops[FAULT_WRITE], 3);
  }
}

// ---------------------------------------------------------------------------------------
// The key monkey.

Keys datafixMonkeyKeys(std::mt19937& rng, int count) {
  static const char* const requests[] = {
      "DJ{Enter}A{Enter}src{Enter}dst{Enter}1/1/87{Enter}12/31/87{Enter}",
      "DJ{Enter}a{Enter}src\\{Enter}dst\\{Enter}6/1/90{Enter}5/31/90{Enter}",
      "GM{Enter}R{Enter}src{Enter}dst{Enter}N{Enter}",
      "GM{Enter}r{Enter}src{Enter}dst{Enter}Y{Enter}3/31/88{Enter}",
      "DJ{Enter}R{Enter}dst{Enter}src{Enter}{Enter}",
      "GM{Enter}A{Enter}dst{Enter}src{Enter}{Enter}{Enter}",
      "DJ{Enter}A{Enter}src{Enter}src{Enter}x",
      "XY{Enter}R{Enter}src{Enter}dst{Enter}N{Enter}",
  };
  // Esc and Enter twice bring the first screen back from a prompt or from a loop.
  static const char* const sync = "{Esc}{Enter}{Esc}{Enter}";
  Keys k;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  while (k.count < count) {
    int r = pick(1000);
    if (r < 40) {
      k.add(sync, 4);
      k.add(requests[pick(8)], 12);
    } else if (r < 200) {
      k.add("{Enter}");
    } else if (r < 380) {
      k.addByte(static_cast<uint8_t>((pick(2) ? 'A' : 'a') + pick(26)));
    } else if (r < 500) {
      k.addByte(static_cast<uint8_t>('0' + pick(10)));
    } else if (r < 560) {
      k.addByte(static_cast<uint8_t>("/\\:.,\"-* "[pick(9)]));
    } else if (r < 590) {
      k.add("{Esc}");
    } else if (r < 630) {
      k.add("{Bksp}");
    } else if (r < 650) {
      k.addByte(static_cast<uint8_t>(1 + pick(31)));
    } else if (r < 670) {
      k.addByte(static_cast<uint8_t>(128 + pick(128)));
    } else {
      k.add(extendedNames()[static_cast<size_t>(pick(static_cast<int>(extendedNames().size())))]);
    }
  }
  return k;
}

// Failures ordinary use can reach, each as specified: an ASCII source missing (53), its
// data ending inside a line (62), a date before day 1 (63), a price too large for a record
// (6), names that are no files (64, 75, 76) or lie outside the folder (70).
bool specifiedDatafixFailure(int code) {
  switch (code) {
    case FAIL_OVERFLOW: case FAIL_FILE_NOT_FOUND: case FAIL_INPUT_PAST_END: case FAIL_BAD_RECORD_NUMBER:
    case FAIL_BAD_FILE_NAME: case FAIL_PERMISSION_DENIED: case FAIL_PATH_ACCESS: case FAIL_PATH_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

TEST(DatafixMonkey, RandomKeysEndByCtrlBreakOrASpecifiedFailure) {
  const int runs = envInt("PF_MONKEY_RUNS", 16);
  const int keysPerRun = envInt("PF_MONKEY_KEYS", 4000);
  const std::vector<Quote>& q = djia();
  const std::string djRandom = djiaRandom(0, q.size()), gmAscii = djiaAscii(900, 1300);
  long long keysTaken = 0, timed = 0, sessions = 0, boundaries = 0;
  std::map<std::string, int> endings;
  for (int run = 0; run < runs; run++) {
    SCOPED_TRACE("monkey run " + std::to_string(run));
    std::mt19937 rng(static_cast<unsigned>(4242 + run));
    Workdir dir;
    put("src/DJ.DAT", djRandom);
    put("src/GM.DAT", gmAscii);
    fs::create_directories("dst");
    Keys keys = datafixMonkeyKeys(rng, keysPerRun);
    headlessStart();
    headlessSetBoundaryBudget(kBudget * 10);
    for (int t = 0; t < 200; t++) {
      headlessKeyAtBoundary(1 + static_cast<int64_t>(rng() % 400'000), randomTimedKey(rng, false));
      timed++;
    }
    headlessType(keys.script.c_str());
    for (;;) {
      int left = headlessScriptLeft();
      datafixReset();
      int status = datafixRun();
      sessions++;
      std::string ending;
      if (status == 0) {
        EXPECT_TRUE(headlessScriptEnded());
        EXPECT_EQ(gFailure.code, 0);
        ending = headlessScriptLeft() > 0 ? "budget" : "ctrl+break";
      } else {
        EXPECT_EQ(status, 3);
        EXPECT_TRUE(specifiedDatafixFailure(gFailure.code)) << gFailure.code << " " << failureMeaning(gFailure.code);
        ending = "failure " + std::to_string(gFailure.code);
      }
      EXPECT_NE(ending, "budget") << "keys left: " << headlessScriptLeft();
      endings[ending]++;
      if (status == 0 || headlessScriptLeft() == 0 || headlessScriptLeft() == left) break;
    }
    keysTaken += keys.count - headlessScriptLeft();
    boundaries += headlessBoundaries();
  }
  printf("[ monkey   ] datafix: %d runs, %lld sessions, %lld keys taken, %lld pressed at boundaries, %lld step "
         "boundaries;",
         runs, sessions, keysTaken, timed, boundaries);
  for (const auto& [ending, n] : endings) printf(" %s %d;", ending.c_str(), n);
  printf("\n");
}

// ---------------------------------------------------------------------------------------
// Large and hostile price files.

// A text source that ends anywhere in its last two lines: the data end inside a line's first
// three items fails with 62, keeping every record written before; once the fourth item has
// begun the line is written with the close that is there.
TEST(DatafixLargeInput, ATextSourceEndingAnywhereKeepsTheRecordsBefore) {
  Workdir dir;
  const std::vector<Quote>& q = djia();
  const std::string full = djiaAscii(0, 40, 8);
  std::vector<size_t> lineStart = {0};
  for (size_t i = 0; i < full.size(); i++)
    if (full[i] == '\n') lineStart.push_back(i + 1);
  const std::vector<Written> lines = linesOf(q, 0, 40);
  const std::string old = garbageImage(40);
  int failed = 0;
  for (size_t n = lineStart[38]; n <= full.size(); n++) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    put("src/DJ.DAT", full.substr(0, n));
    put("dst/DJ.DAT", old);
    int status = runDatafix(first("DJ", "R") + "N{Enter}");
    size_t complete = static_cast<size_t>(std::upper_bound(lineStart.begin(), lineStart.end(), n) - lineStart.begin()) - 1;
    std::string partial = full.substr(lineStart[complete], n - lineStart[complete]);
    size_t commas = 0, third = std::string::npos;
    for (size_t i = 0; i < partial.size() && third == std::string::npos; i++)
      if (partial[i] == ',' && ++commas == 3) third = i;
    bool ok = partial.empty() || (third != std::string::npos && partial.size() > third + 1);
    std::string expected = afterLines(old, lines, complete);
    if (ok && !partial.empty()) {
      std::string closeText = partial.substr(third + 1);
      float close = strtof(closeText.c_str(), nullptr);
      setRecord(&expected, lines[complete].day, recordBytes(q[complete].close, q[complete].close, close));
    }
    EXPECT_EQ(status, ok ? 0 : 3);
    EXPECT_EQ(gFailure.code, ok ? 0 : FAIL_INPUT_PAST_END);
    EXPECT_TRUE(sameRecords(get("dst/DJ.DAT"), expected));
    failed += !ok;
  }
  EXPECT_GT(failed, 0);
}

// A RANDOM source that ends anywhere in its last record: the bytes that are missing read
// as zeros, so the record is a trading day once its close is whole (16 bytes).
TEST(DatafixLargeInput, ARandomSourceEndingAnywhereReadsTheMissingBytesAsZeros) {
  Workdir dir;
  const std::vector<Quote>& q = djia();
  const std::string full = djiaRandom(0, 30);
  put("src/DJ.DAT", full);
  fs::create_directories("dst");
  ASSERT_EQ(runDatafix(first("DJ", "A") + "1/1/83{Enter}12/31/83{Enter}"), 0);
  const std::string clean = get("dst/DJ.DAT");
  ASSERT_EQ(std::count(clean.begin(), clean.end(), '\n'), 30);
  const size_t lastRecord = full.size() / RECORD_LEN;
  ASSERT_EQ(static_cast<size_t>(dayOf(q[29])), lastRecord);
  const size_t lastLine = clean.rfind('\n', clean.size() - 2) + 1;
  for (size_t cut = 0; cut <= RECORD_LEN; cut++) {
    SCOPED_TRACE("last record cut to " + std::to_string(cut) + " bytes");
    put("src/DJ.DAT", full.substr(0, (lastRecord - 1) * RECORD_LEN + cut));
    ASSERT_EQ(runDatafix(first("DJ", "A") + "1/1/83{Enter}12/31/83{Enter}"), 0);
    EXPECT_EQ(get("dst/DJ.DAT"), cut >= 16 ? clean : clean.substr(0, lastLine));
  }
}

TEST(DatafixLargeInput, HostileTextSourcesEndAsSpecified) {
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    std::vector<Written> records;  // what the target holds afterwards, beyond its zeros
  };
  makeMonthLengths();
  auto rec = [](const char* date, float h, float l, float c) {
    return Written{static_cast<size_t>(dayFromDate(date)), recordBytes(h, l, c), date};
  };
  static const char kControl[] = "\" 1/ 3/83\",1\0,2\x01,3\x7f\r\n";
  const std::string x256(256, 'x');
  const std::vector<Case> cases = {
      {"a date text of 256 characters gives a day below 1", "\" 1/ 3/83\",1,2,3\r\n\"" + x256 + "\",4,5,6\r\n",
       FAIL_BAD_RECORD_NUMBER, {rec(" 1/ 3/83", 1, 2, 3)}},
      {"a price of 300 digits cannot be stored", "\" 1/ 3/83\",1,2,3\r\n\" 1/ 4/83\",1" + std::string(300, '0') + ",2,3\r\n",
       FAIL_OVERFLOW, {rec(" 1/ 3/83", 1, 2, 3)}},
      {"NUL and control bytes inside the items", std::string(kControl, sizeof kControl - 1), 0,
       {rec(" 1/ 3/83", 1, 2, 3)}},
      {"thousands of blanks and tabs around the items",
       "\" 1/ 3/83\"" + std::string(3000, '\t') + "," + std::string(3000, ' ') + "1,2,3\r\n", 0,
       {rec(" 1/ 3/83", 1, 2, 3)}},
      {"an empty line at the end", "\" 1/ 3/83\",1,2,3\r\n\r\n", FAIL_INPUT_PAST_END, {rec(" 1/ 3/83", 1, 2, 3)}},
      {"Ctrl-Z ends the data", "\" 1/ 3/83\",1,2,3\r\n\x1a\" 1/ 4/83\",4,5,6\r\n", 0, {rec(" 1/ 3/83", 1, 2, 3)}},
  };
  Workdir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("src/DJ.DAT", c.bytes);
    std::error_code ec;
    fs::remove("dst/DJ.DAT", ec);
    fs::create_directories("dst");
    int status = runDatafix(first("DJ", "R") + "N{Enter}");
    EXPECT_EQ(status, c.code ? 3 : 0);
    EXPECT_EQ(gFailure.code, c.code);
    std::string expected;
    for (const Written& w : c.records) setRecord(&expected, w.day, w.bytes);
    EXPECT_TRUE(sameRecords(get("dst/DJ.DAT"), expected));
    EXPECT_EQ(get("src/DJ.DAT"), c.bytes);
  }
}

// Mutations of a real text source: bytes replaced by NUL, control bytes, quotes, commas or
// anything; runs inserted; the file cut. Whatever the bytes, the conversion ends in its first
// screen or with a specified failure, and the source is never changed.
TEST(DatafixLargeInput, MutatedTextSourcesNeverCrash) {
  Workdir dir;
  const std::string base = djiaAscii(1000, 1400);
  std::map<int, int> outcomes;
  for (unsigned seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::string s = base;
    int edits = 1 + static_cast<int>(rng() % 40);
    for (int e = 0; e < edits; e++) {
      size_t at = rng() % s.size();
      switch (rng() % 5) {
        case 0: s[at] = '\0'; break;
        case 1: s[at] = static_cast<char>(rng() % 32); break;
        case 2: s[at] = "\",\r\n 9.-E"[rng() % 10]; break;
        case 3: s.insert(at, std::string(rng() % 3000, "x9 \"\0"[rng() % 5])); break;
        default: s[at] = static_cast<char>(rng()); break;
      }
    }
    if (rng() % 2) s.resize(rng() % s.size());
    put("src/DJ.DAT", s);
    put("dst/DJ.DAT", "");
    int status = runDatafix(first("DJ", "R") + "N{Enter}");
    EXPECT_TRUE(status == 0 || (status == 3 && specifiedDatafixFailure(gFailure.code))) << status << " " << gFailure.code;
    outcomes[status ? gFailure.code : 0]++;
    EXPECT_EQ(get("src/DJ.DAT"), s);
  }
  printf("[ hostile  ] datafix: 40 mutated sources;");
  for (const auto& [code, n] : outcomes) printf(" %s %d;", code ? failureMeaning(code) : "converted", n);
  printf("\n");
}

// Many megabytes: a text source of some 8 MB (the Dow 48 times over) is converted to its
// end, the later copies overwriting the earlier; a RANDOM source of 50 MB is read only over
// the requested range.
TEST(DatafixLargeInput, MegabytesOfPriceData) {
  Workdir dir;
  const std::vector<Quote>& q = djia();
  std::string text;
  for (int copy = 0; copy < 48; copy++) text += djiaAscii(0, q.size(), 3);
  ASSERT_GT(text.size(), 7u << 20);
  put("src/DJ.DAT", text);
  fs::create_directories("dst");
  ASSERT_EQ(runDatafix(first("DJ", "R") + "N{Enter}"), 0);
  EXPECT_TRUE(sameRecords(get("dst/DJ.DAT"), afterLines("", linesOf(q, 0, q.size()), q.size())));
  EXPECT_GE(gFaults.seen[FAULT_READ], static_cast<long long>(text.size() / kBuffer));

  std::error_code ec;
  fs::remove("dst/DJ.DAT", ec);
  put("src/DJ.DAT", djiaRandom(0, q.size()));
  fs::resize_file("src/DJ.DAT", 50u << 20);
  ASSERT_EQ(runDatafix(first("DJ", "A") + "1/1/99{Enter}12/31/99{Enter}"), 0);
  std::string lines = get("dst/DJ.DAT");
  size_t in1999 = static_cast<size_t>(std::count_if(q.begin(), q.end(), [](const Quote& x) { return x.year == 1999; }));
  EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')), in1999);
  EXPECT_LE(gFaults.seen[FAULT_READ], 2);
  EXPECT_EQ(fs::file_size("src/DJ.DAT"), 50u << 20);
}

}  // namespace
