// chart under failing files, any key sequence, and large or hostile price files: the whole
// program on the headless double, each run in a confined temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/errors.h"
#include "chart/loader.h"
#include "chart/state.h"
#include "common/dates.h"
#include "common/report.h"
#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "support/reliability.h"

namespace {

using namespace rely;

const char* const DIALOG_ROW2 = "PRIOR TO FIRST RUN, YOU MUST TELL THE PROGRAM WHERE YOUR DATA WILL";

// No run of these tests needs more boundaries than this; a run that did would end by the
// double's Ctrl+Break and fail its check.
constexpr int64_t kBudget = 4'000'000;
// A monkey run's budget: its keys end it long before (a chart drawing passes a few
// thousand boundaries).
constexpr int64_t kMonkeyBudget = 40'000'000;

int runChart(const std::string& script, const Injected* fault = nullptr, int64_t budget = kBudget) {
  headlessStart();
  chartReset();
  headlessSetBoundaryBudget(budget);
  arm(fault);
  headlessType(script.c_str());
  return chartRun();
}

std::string settingsLine(const char* format) { return std::string("\"C:\",\"DATA\\\",\"") + format + "\"\r\n"; }

bool dialogShown() { return startsWith(headlessRow(2), DIALOG_ROW2); }

// ---------------------------------------------------------------------------------------
// Fault sweeps: a chart load in each layout, and a first run whose dialog writes the
// settings file, with every file operation failing in turn.

struct LoadScenario {
  const char* name;
  const char* settings;          // the layout of the settings file at the start; nullptr: none
  std::string priceFile;         // where the price file lies
  std::string priceBytes;
  std::string script;
  std::vector<long long> guardedOpens;  // the opens of the settings file for reading
};

std::vector<LoadScenario> loadScenarios() {
  const std::vector<Quote>& q = djia();
  makeMonthLengths();
  const std::string begin = dateFromDay(2730), end = dateFromDay(2730 + 2860);
  return {
      // ASCII: 2,000 lines of long blank runs, some 800 KB, a dozen buffers of input.
      {"ascii", "A", "DATA/DJ.dat", djiaAscii(0, 2000, 250), "DJ{Enter}10{Enter}3{Enter}x", {1}},
      // RANDOM: 2,861 days from day 2730, which lies at the end of the first 64 KB window,
      // so the range spans three windows.
      {"random", "R", "DATA/DJ.dat", djiaRandom(0, q.size()),
       "DJ{Enter}" + begin + "{Enter}" + end + "{Enter}50{Enter}3{Enter}x", {1}},
      // A first run: no settings file; the dialog writes one (with no folder, so the price
      // file is named in the current folder), and the restart reads it.
      {"first run", nullptr, "DJ.dat", djiaAscii(1000, 1500), "C{Enter}{Enter}A{Enter}Y{Enter}DJ{Enter}10{Enter}3{Enter}x",
       {1, 3}},
  };
}

TEST(ChartFaultSweep, EveryFileOperationFailingEndsInItsHandlerWithTheFilesIntact) {
  for (const LoadScenario& sc : loadScenarios()) {
    SCOPED_TRACE(sc.name);
    Workdir dir;
    const std::string settings = sc.settings ? settingsLine(sc.settings) : "";
    std::string cleanSettings;
    SweepCounts counts = faultSweep({FAULT_OPEN, FAULT_READ, FAULT_WRITE, FAULT_CLOSE}, [&](const Injected* f) {
      std::error_code ec;
      fs::remove("CORVALE", ec);
      if (sc.settings) put("CORVALE", settings);
      put(sc.priceFile, sc.priceBytes);
      int status = runChart(sc.script, f);
      // The price file is only ever read.
      ASSERT_TRUE(get(sc.priceFile) == sc.priceBytes) << "the price file changed";
      if (!f) {
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(gConsole.canvasMode) << "the clean run draws the chart";
        ASSERT_TRUE(headlessScriptEnded());
        cleanSettings = get("CORVALE");
        return;
      }
      // The settings file is the one of the start, or none, or the whole one the dialog
      // writes; nothing else is left in the folder.
      std::string now = get("CORVALE");
      if (sc.settings) EXPECT_EQ(now, settings);
      else EXPECT_TRUE(now == "<missing>" || now == cleanSettings) << now;
      for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find(".pf-partial."), std::string::npos) << e.path();
      bool guarded = f->kind == FAULT_OPEN &&
                     std::find(sc.guardedOpens.begin(), sc.guardedOpens.end(), f->nth) != sc.guardedOpens.end();
      if (guarded && status == 0) {
        // The settings-file guard: the dialog, which asks until the keys run out (or, on a
        // first run, takes its answers and writes the file as the clean run does).
        EXPECT_TRUE(dialogShown() || (gConsole.canvasMode && now == cleanSettings));
        EXPECT_EQ(gFailure.code, 0);
        return;
      }
      // Anything else is not caught: the report names the code and the file. (After a
      // guarded open, a failure that persists strikes again on the dialog's write.)
      EXPECT_TRUE(!guarded || f->persistent);
      EXPECT_EQ(status, 3);
      EXPECT_EQ(gFailure.code, f->code);
      EXPECT_STRNE(gFailure.file, "");
    });
    printf("[ sweep    ] chart %-9s opens %lld, reads %lld, writes %lld, closes %lld: %d runs\n", sc.name,
           counts.ops[FAULT_OPEN], counts.ops[FAULT_READ], counts.ops[FAULT_WRITE], counts.ops[FAULT_CLOSE],
           counts.runs);
    // The scenarios are as large as meant: several buffers of input.
    EXPECT_GE(counts.ops[FAULT_READ], sc.settings && *sc.settings == 'A' ? 10 : 3);
    EXPECT_GE(counts.ops[FAULT_OPEN], 2);
  }
}

// Canvas operations failing while the chart is drawn (the chart error stop: the partial
// chart stays until a key, then the end) and in line-drawing mode (uncaught until "R", then
// the line-mode error trap: report, wait, retry; a failure that persists is given up).
TEST(ChartFaultSweep, CanvasFailuresEndInTheErrorStopOrTheLineModeTrap) {
  Workdir dir;
  put("CORVALE", settingsLine("R"));
  put("DATA/DJ.dat", djiaRandom(0, djia().size()));
  const std::string request = "DJ{Enter}1/1/87{Enter}12/31/87{Enter}40{Enter}3{Enter}";
  const std::string lines = "L{Right}{Down}{Down}L{PgDn}{PgDn}{PgDn}L5{Home}R{Right}{Right}L{End}{End}L {Right}{Down} "
                            "{PgUp} R{Down}{Down} {Left}/x";
  std::map<int, int> outcomes;
  SweepCounts counts = faultSweep(
      {FAULT_CANVAS},
      [&](const Injected* f) {
        int status = runChart(request + lines, f);
        if (!f) {
          ASSERT_EQ(status, 0);
          ASSERT_TRUE(headlessScriptEnded());
          return;
        }
        outcomes[status]++;
        if (status == 0) {
          // Only the line-mode trap survives a failure, and only one that does not persist.
          EXPECT_FALSE(f->persistent);
          EXPECT_EQ(gFailure.code, 0);
          EXPECT_TRUE(headlessScriptEnded());
        } else {
          EXPECT_TRUE(status == 1 || status == 3) << status;
          EXPECT_EQ(gFailure.code, f->code);
        }
      });
  printf("[ sweep    ] chart canvas: %lld operations, %d runs; error stops %d, uncaught %d, trapped %d\n",
         counts.ops[FAULT_CANVAS], counts.runs, outcomes[1], outcomes[3], outcomes[0]);
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
  EXPECT_GT(outcomes[3], 0);
}

// The monkey's safety net: in a confined run, a settings file that names the root or a
// folder above the run's own makes the load fail (70) instead of creating a file there.
TEST(ChartMonkey, AConfinedRunOpensNothingOutsideItsFolder) {
  Workdir dir;
  const std::string outside = fs::path(dir.path).parent_path().string();
  for (const char* folder : {"\\", "..\\", "DATA\\..\\..\\"}) {
    SCOPED_TRACE(folder);
    const std::string ticker = "PFRELY" + std::to_string(getpid());
    put("CORVALE", std::string("\"C:\",\"") + folder + "\",\"R\"\r\n");
    fs::create_directories("DATA");
    EXPECT_EQ(runChart(ticker + "{Enter}{Enter}{Enter}{Enter}{Enter}"), 3);
    EXPECT_EQ(gFailure.code, FAIL_PERMISSION_DENIED);
    EXPECT_FALSE(fs::exists("/" + ticker + ".dat"));
    EXPECT_FALSE(fs::exists(outside + "/" + ticker + ".dat"));
  }
}

// ---------------------------------------------------------------------------------------
// The key monkey: seeded runs of random keys, typed and pressed at random step boundaries.

// A generated series: a slow wave with a faster one on it, prices from about 20 to 60.
std::string waveRandom(int days) {
  std::string image;
  for (int d = 1; d <= days; d++) {
    float p = 40.0f + 15.0f * std::sin(static_cast<float>(d) / 40.0f) + 5.0f * std::sin(static_cast<float>(d) / 3.0f);
    image += d % 7 == 1 || d % 7 == 2 ? recordBytes(0, 0, 0) : recordBytes(p + 0.5f, p - 0.5f, p);
  }
  return image;
}

std::string waveAscii(int lines) {
  std::string s;
  for (int i = 1; i <= lines; i++) {
    float p = 40.0f + 15.0f * std::sin(static_cast<float>(i) / 40.0f) + 5.0f * std::sin(static_cast<float>(i) / 3.0f);
    char line[96];
    snprintf(line, sizeof line, "\" 1/ 5/87\",%.3f,%.3f,%.3f\r\n", static_cast<double>(p + 0.5f),
             static_cast<double>(p - 0.5f), static_cast<double>(p));
    s += line;
  }
  return s;
}

// The closes from..to scaled, in the ASCII layout.
std::string scaledAscii(size_t from, size_t to, float scale) {
  std::string s;
  for (size_t i = from; i < to && i < djia().size(); i++) {
    const Quote& q = djia()[i];
    char line[96];
    double p = static_cast<double>(q.close * scale);
    snprintf(line, sizeof line, "\"%s\",%.4f,%.4f,%.4f\r\n", dateText(q).c_str(), p, p, p);
    s += line;
  }
  return s;
}

// What a monkey types: keys of every sort, and now and then a request that reaches a
// chart. A request begins with keys that bring the request screen back from wherever the
// program is (a prompt, the chart, line-drawing mode): Esc clears a half-typed answer,
// and an answer of "/", or "/" on the chart or in the mode, starts over.
Keys chartMonkeyKeys(std::mt19937& rng, int count, bool random) {
  static const char* const randomRequests[] = {
      "{Enter}{Enter}{Enter}{Enter}{Enter}",                        // GM with every default
      "DJ{Enter}1/1/87{Enter}12/31/87{Enter}25{Enter}3{Enter}",     // the Dow of 1987
      "DJ{Enter}6/1/90{Enter}6/30/91{Enter}40{Enter}2{Enter}",
      "ZZ{Enter}{Enter}{Enter}.5{Enter}2{Enter}",                   // the wave
      "GM{Enter}1/1/84{Enter}12/31/85{Enter}.25{Enter}{Enter}",
      "ZZ{Enter}1/1/83{Enter}12/31/85{Enter}2{Enter}1{Enter}",
  };
  static const char* const asciiRequests[] = {
      "{Enter}{Enter}{Enter}", "DJ{Enter}25{Enter}3{Enter}", "ZZ{Enter}.5{Enter}2{Enter}",
      "GM{Enter}.25{Enter}{Enter}", "DJ{Enter}60{Enter}1{Enter}",
  };
  static const char* const sync = "{Esc}/{Enter}/{Enter}/{Enter}";
  Keys k;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  while (k.count < count) {
    int r = pick(1000);
    if (r < 25) {
      k.add(sync, 7);
      k.add(random ? randomRequests[pick(6)] : asciiRequests[pick(5)], 12);
    } else if (r < 140) {
      k.add("{Enter}");
    } else if (r < 260) {
      k.addByte(static_cast<uint8_t>((pick(2) ? 'A' : 'a') + pick(26)));
    } else if (r < 340) {
      k.addByte(static_cast<uint8_t>('0' + pick(10)));
    } else if (r < 360) {
      k.add("/");
    } else if (r < 364) {
      k.add("*");
    } else if (r < 400) {
      k.add(pick(2) ? "L" : "l");
    } else if (r < 440) {
      k.add(" ");
    } else if (r < 460) {
      k.add("+");
    } else if (r < 480) {
      k.add(pick(2) ? "R" : "r");
    } else if (r < 510) {
      k.addByte(static_cast<uint8_t>(".,\"-:\\;'"[pick(8)]));
    } else if (r < 530) {
      k.addByte(static_cast<uint8_t>(1 + pick(31)));       // control bytes
    } else if (r < 550) {
      k.addByte(static_cast<uint8_t>(128 + pick(128)));    // bytes above 127
    } else if (r < 580) {
      k.add("{Esc}");
    } else if (r < 610) {
      k.add("{Bksp}");
    } else if (r < 880) {
      k.add(extendedNames()[static_cast<size_t>(pick(4))]);  // the arrows
    } else if (r < 960) {
      k.add(extendedNames()[static_cast<size_t>(4 + pick(4))]);  // Home, End, PgUp, PgDn
    } else {
      k.add(extendedNames()[static_cast<size_t>(8 + pick(14))]);
    }
  }
  return k;
}

// The failures a run of random keys can meet, each as specified: a range too large (7), a
// table that would overflow (9), a missing ASCII price file (53), bad records and dates
// (62, 63), names that cannot be files (64, 75, 76) or lie outside the folder (70).
bool specifiedChartFailure(int code) {
  switch (code) {
    case FAIL_OUT_OF_MEMORY: case FAIL_SUBSCRIPT: case FAIL_FILE_NOT_FOUND: case FAIL_INPUT_PAST_END:
    case FAIL_BAD_RECORD_NUMBER: case FAIL_BAD_FILE_NAME: case FAIL_PERMISSION_DENIED: case FAIL_PATH_ACCESS:
    case FAIL_PATH_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

// The double with one thing more: it counts the frames presented while the canvas is
// shown, that is the waits for a key on a chart or in line-drawing mode.
long long gCanvasFrames = 0;
const PlatformOps* gDouble = nullptr;
void countingPresent() {
  if (gConsole.canvasMode) gCanvasFrames++;
  gDouble->present();
}
void useCountingDouble() {
  static PlatformOps ops;
  gDouble = gPlatform;
  ops = *gPlatform;
  ops.present = countingPresent;
  platformUse(&ops);
}

// What the monkey's runs came to. In a run the program is started again on the keys that
// are left each time it ends with a failure, as a user would, until Ctrl+Break ends it;
// each start is a session.
struct MonkeyTally {
  long long keys = 0, timed = 0, sessions = 0, runs = 0, boundaries = 0;
  std::map<std::string, int> endings;
};

TEST(ChartMonkey, RandomKeysEndByCtrlBreakOrASpecifiedFailure) {
  const int runs = envInt("PF_MONKEY_RUNS", 16);
  const int keysPerRun = envInt("PF_MONKEY_KEYS", 4000);
  const std::vector<Quote>& q = djia();
  const std::string gmRandom = djiaRandom(0, q.size(), 0.01f), djRandom = djiaRandom(0, q.size());
  const std::string gmAscii = scaledAscii(1000, 3000, 0.01f), djAscii = djiaAscii(0, 1500), zz = waveRandom(1200),
                    zzAscii = waveAscii(900);
  MonkeyTally tally;
  for (int run = 0; run < runs; run++) {
    std::mt19937 rng(static_cast<unsigned>(9001 + run));
    const bool random = run % 2 == 0;
    SCOPED_TRACE("monkey run " + std::to_string(run) + (random ? " (RANDOM)" : " (ASCII)"));
    Workdir dir;
    put("CORVALE", settingsLine(random ? "R" : "A"));
    put("DATA/GM.dat", random ? gmRandom : gmAscii);
    put("DATA/DJ.dat", random ? djRandom : djAscii);
    put("DATA/ZZ.dat", random ? zz : zzAscii);
    Keys keys = chartMonkeyKeys(rng, keysPerRun, random);
    headlessStart();
    useCountingDouble();
    headlessSetBoundaryBudget(kMonkeyBudget);
    for (int t = 0; t < 200; t++) {
      headlessKeyAtBoundary(1 + static_cast<int64_t>(rng() % 2'000'000), randomTimedKey(rng, true));
      tally.timed++;
    }
    headlessType(keys.script.c_str());
    tally.runs++;
    for (;;) {
      int left = headlessScriptLeft();
      int status = chartRun();
      tally.sessions++;
      std::string ending;
      if (status == 0) {
        // Ctrl+Break, pressed by the double when the keys ran out (or the budget did).
        EXPECT_TRUE(headlessScriptEnded());
        EXPECT_EQ(gFailure.code, 0);
        ending = headlessScriptLeft() > 0 ? "budget" : "ctrl+break";
      } else if (status == 1) {
        EXPECT_NE(gFailure.code, 0);  // the chart error stop
        ending = "error stop " + std::to_string(gFailure.code);
      } else {
        EXPECT_EQ(status, 3);
        EXPECT_TRUE(specifiedChartFailure(gFailure.code)) << gFailure.code << " " << failureMeaning(gFailure.code);
        ending = "failure " + std::to_string(gFailure.code);
      }
      EXPECT_NE(ending, "budget") << "keys left: " << headlessScriptLeft();
      tally.endings[ending]++;
      // Start again on the keys that are left; a start that takes no key (a settings file
      // the dialog wrote that cannot be read) would take none the next time either.
      if (status == 0 || headlessScriptLeft() == 0 || headlessScriptLeft() == left) break;
    }
    tally.keys += keys.count - headlessScriptLeft();
    tally.boundaries += headlessBoundaries();
  }
  printf("[ monkey   ] chart: %lld runs, %lld sessions, %lld keys taken, %lld pressed at boundaries, %lld step "
         "boundaries, %lld waits for a key on a chart;",
         tally.runs, tally.sessions, tally.keys, tally.timed, tally.boundaries, gCanvasFrames);
  for (const auto& [ending, n] : tally.endings) printf(" %s %d;", ending.c_str(), n);
  printf("\n");
}

// ---------------------------------------------------------------------------------------
// Large and hostile price files.

// loadPriceSeries on its own, on DATA/<ticker>.dat in the ASCII layout.
Flow loadAscii(const std::string& ticker) {
  headlessStart();
  chartReset();
  gSettings = Settings{"C:", "DATA\\", "A"};
  gRequest = ChartRequest{ticker, 0, 0, 1, 3};
  Flow f = loadPriceSeries(&gSeries);
  fileCloseAll();
  return f;
}

TEST(ChartLargeInput, AFiftyMegabyteAsciiFileStopsAtRow2001WithoutBeingReadToItsEnd) {
  Workdir dir;
  put("CORVALE", settingsLine("A"));
  std::string block = djiaAscii(0, djia().size());
  fs::create_directories("DATA");
  std::ofstream out("DATA/DJ.dat", std::ios::binary);
  size_t size = 0;
  while (size < 50u << 20) {
    out << block;
    size += block.size();
  }
  out.close();
  // The limit is named, and after 5 seconds the request screen is back (the script's end
  // then presses Ctrl+Break there).
  EXPECT_EQ(runChart("DJ{Enter}10{Enter}3{Enter}"), 0);
  EXPECT_EQ(gFailure.code, 0);
  EXPECT_EQ(headlessClockMs(), 5000);
  EXPECT_TRUE(startsWith(headlessRowAt(8, 5, 24), "Company ticker symbol"));
  // The settings file costs two reads a start (its line, then the end); the 2,001 lines
  // lie in the first buffer or two of the 800 the file fills.
  const long long linesBuffers = static_cast<long long>(djiaAscii(0, 2001).size() / 65520) + 1;
  EXPECT_LE(gFaults.seen[FAULT_READ], 4 + linesBuffers);
  EXPECT_GT(static_cast<long long>(size / 65520), 100 * linesBuffers);
  EXPECT_EQ(fs::file_size("DATA/DJ.dat"), size);

  // Exactly 2,000 lines are a whole series.
  put("DATA/DJ2000.dat", djiaAscii(0, 2000));
  EXPECT_EQ(loadAscii("DJ2000"), FLOW_GO);
  EXPECT_EQ(gSeries.rowCount, 2000.0f);
  EXPECT_EQ(gSeries.rows[2000][PRICE_CLOSE], djia()[1999].close);
}

TEST(ChartLargeInput, AFiftyMegabyteRandomFileIsReadOnlyOverTheRequestedRange) {
  Workdir dir;
  put("CORVALE", settingsLine("R"));
  put("DATA/DJ.dat", djiaRandom(0, djia().size()));
  fs::resize_file("DATA/DJ.dat", 50u << 20);  // the rest: empty records
  EXPECT_EQ(runChart("DJ{Enter}1/1/99{Enter}12/31/99{Enter}100{Enter}3{Enter}"), 0);
  EXPECT_TRUE(gConsole.canvasMode);
  // The settings file's two reads, and the one window that holds 1999.
  EXPECT_LE(gFaults.seen[FAULT_READ], 3);
  EXPECT_EQ(fs::file_size("DATA/DJ.dat"), 50u << 20);
}

// Hostile lines in the ASCII layout: what the series holds afterwards, by the reader's
// rules (items of at most 255 characters, a cut item's rest beginning the next item, NUL
// and control bytes as ordinary characters, data ending at Ctrl-Z).
TEST(ChartLargeInput, HostileAsciiLinesReadByTheItemRules) {
  struct Row {
    float high, low, close;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    std::vector<Row> rows;
  };
  static const char kControl[] = "\"\0d\0\",1\0,2\x01,3\x7f\r\n";
  const std::string x255(255, 'x'), z1000(1000, '0');
  const std::string one255 = "1" + std::string(254, '0');
  const std::vector<Case> cases = {
      {"a quoted date of 255 characters", "\"" + x255 + "\",1,2,3\r\n", 0, {{1, 2, 3}}},
      {"a quoted date of 256 characters: its last one is the high", "\"" + x255 + "x\",1,2,3\r\n", 62, {{0, 1, 2}}},
      {"a number of 255 digits is the largest real", "\"d\"," + one255 + ",2,3\r\n", 0, {{FLT_MAX, 2, 3}}},
      {"a number of 256 digits: the last digit is the low", "\"d\"," + one255 + "0,2,3\r\n", 62, {{FLT_MAX, 0, 2}}},
      // Items of 1,000 zeros: four items each, so a line of seven items; four lines make 28.
      {"lines of thousands of characters", [&] {
         std::string s;
         for (int i = 0; i < 4; i++) s += "D," + z1000 + ",2,3\r\n";
         return s;
       }(),
       0, {{0, 0, 0}, {2, 3, 0}, {0, 0, 0}, {3, 0, 0}, {0, 0, 2}, {0, 0, 0}, {0, 2, 3}}},
      {"five such lines leave three items over", [&] {
         std::string s;
         for (int i = 0; i < 5; i++) s += "D," + z1000 + ",2,3\r\n";
         return s;
       }(),
       62, {{0, 0, 0}, {2, 3, 0}, {0, 0, 0}, {3, 0, 0}, {0, 0, 2}, {0, 0, 0}, {0, 2, 3}, {0, 0, 0}}},
      {"thousands of blanks before an item are skipped", "\"d\"," + std::string(5000, ' ') + "1,2,3\r\n", 0, {{1, 2, 3}}},
      {"NUL and control bytes are characters", std::string(kControl, sizeof kControl - 1), 0, {{1, 2, 3}}},
      {"a file of 1,000 NUL bytes is one line of four items", std::string(1000, '\0'), 0, {{0, 0, 0}}},
      {"a file of 1,021 NUL bytes begins a second line", std::string(1021, '\0'), 62, {{0, 0, 0}}},
      {"Ctrl-Z ends the data", "\"d\",1,2,3\r\n\x1a\"e\",4,5,6\r\n", 0, {{1, 2, 3}}},
      {"CR, LF CR and runs of LF end lines", "\"d\",1,2,3\r\"e\",4,5,6\n\r\"f\",7,8,9\n\n\n", 0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {"an empty line at the end fails", "\"d\",1,2,3\r\n\r\n", 62, {{1, 2, 3}}},
      {"a line of blanks at the end fails", "\"d\",1,2,3\r\n   ", 62, {{1, 2, 3}}},
      {"bytes above 127 are characters", "\"\xff\xfe\",\xb0" "1,2\xe9,3\r\n", 0, {{0, 2, 3}}},
  };
  Workdir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("DATA/H.dat", c.bytes);
    Flow f = loadAscii("H");
    EXPECT_EQ(f, c.code ? FLOW_FATAL : FLOW_GO);
    EXPECT_EQ(gFailure.code, c.code);
    ASSERT_EQ(gSeries.rowCount, static_cast<float>(c.rows.size()));
    for (size_t i = 0; i < c.rows.size(); i++) {
      SCOPED_TRACE("row " + std::to_string(i + 1));
      EXPECT_EQ(gSeries.rows[i + 1][PRICE_HIGH], c.rows[i].high);
      EXPECT_EQ(gSeries.rows[i + 1][PRICE_LOW], c.rows[i].low);
      EXPECT_EQ(gSeries.rows[i + 1][PRICE_CLOSE], c.rows[i].close);
    }
  }
}

// A file that ends anywhere: every length of a short file, and every length around the
// ends of the first two 64 KB buffers of a long one. A file cut inside the first three items
// of a line fails with 62; one cut once the fourth item has begun holds that line with its
// close read from what is there.
TEST(ChartLargeInput, AFileEndingAnywhereFailsOnlyInsideALinesFirstThreeItems) {
  Workdir dir;
  const std::string full = djiaAscii(0, 1400, 60);
  std::vector<size_t> lineStart = {0};
  for (size_t i = 0; i < full.size(); i++)
    if (full[i] == '\n') lineStart.push_back(i + 1);
  std::vector<size_t> cuts;
  for (size_t n = 0; n <= lineStart[3]; n++) cuts.push_back(n);
  for (size_t edge : {size_t{65520}, size_t{131040}})
    for (size_t n = edge - 70; n <= edge + 70; n++) cuts.push_back(n);
  ASSERT_LT(cuts.back(), full.size());
  int failed = 0;
  for (size_t n : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    put("DATA/CUT.dat", full.substr(0, n));
    size_t complete = static_cast<size_t>(std::upper_bound(lineStart.begin(), lineStart.end(), n) - lineStart.begin()) - 1;
    std::string partial = full.substr(lineStart[complete], n - lineStart[complete]);
    size_t commas = 0, third = std::string::npos;
    for (size_t i = 0; i < partial.size() && third == std::string::npos; i++)
      if (partial[i] == ',' && ++commas == 3) third = i;
    bool fourthBegun = third != std::string::npos && partial.size() > third + 1;
    bool ok = partial.empty() || fourthBegun;
    Flow f = loadAscii("CUT");
    ASSERT_EQ(f, ok ? FLOW_GO : FLOW_FATAL);
    size_t rows = complete + (partial.empty() ? 0 : ok ? 1 : 0);
    if (!ok) {
      EXPECT_EQ(gFailure.code, FAIL_INPUT_PAST_END);
      failed++;
    }
    ASSERT_EQ(gSeries.rowCount, static_cast<float>(rows));
    if (rows == 0) continue;
    const Quote& last = djia()[rows - 1];
    EXPECT_EQ(gSeries.rows[rows][PRICE_HIGH], last.close);
    EXPECT_EQ(gSeries.rows[rows][PRICE_LOW], last.close);
    float close = last.close;
    if (ok && !partial.empty()) {
      std::string text = partial.substr(third + 1);
      while (!text.empty() && text[0] == ' ') text.erase(0, 1);
      close = strtof(text.c_str(), nullptr);  // the part of the close that is there (0 for none)
    }
    EXPECT_EQ(gSeries.rows[rows][PRICE_CLOSE], close);
  }
  EXPECT_GT(failed, 0);
}

// RANDOM files of arbitrary bytes: any value a record can hold, drawn or not, ends the
// run by the keys running out or a specified failure.
TEST(ChartLargeInput, RandomFilesOfArbitraryBytesNeverCrashOrHang) {
  Workdir dir;
  put("CORVALE", settingsLine("R"));
  for (unsigned seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::string bytes(2400 * RECORD_LEN, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    // Some records plausible prices, some closes in range with wild highs and lows.
    for (int r = 0; r < 2400; r += 3) {
      float c = 10.0f + static_cast<float>(rng() % 1000) / 10.0f;
      bytes.replace(static_cast<size_t>(r) * RECORD_LEN + 12, 4, mbf(c));
    }
    put("DATA/X.dat", bytes);
    // A box of 1 on prices as large as 10^38 does not move such a price: the counting
    // loops end there; the budget of boundaries is a guard all the same.
    int status = runChart("X{Enter}1/1/83{Enter}6/30/89{Enter}{Enter}{Enter}{Up}{Right}L{Right} {Down} /{Left}", nullptr,
                          10'000);
    if (status == 0) {
      EXPECT_TRUE(headlessScriptEnded());
    }
    EXPECT_TRUE(status == 0 || status == 1 || (status == 3 && specifiedChartFailure(gFailure.code)))
        << status << " " << gFailure.code;
    EXPECT_EQ(get("DATA/X.dat"), bytes);
  }
}

}  // namespace
