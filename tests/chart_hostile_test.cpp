// chart in a hostile environment: FIFOs and devices where files are expected, settings
// files holding terminal sequences or NUL bytes, a disk that fills up while the settings
// file is written, answers the settings file cannot hold, read-only price files, loops of
// symbolic links, and series beyond the program's two limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/errors.h"
#include "chart/loader.h"
#include "chart/pfcolumns.h"
#include "chart/request.h"
#include "chart/startup.h"
#include "chart/state.h"
#include "common/dates.h"
#include "common/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/headless/confine.h"
#include "platform/headless/fault.h"
#include "platform/headless/headless.h"
#include "support/hostile.h"
#include "support/reliability.h"

namespace {

using namespace rely;
using hostile::entries;

constexpr int64_t kBudget = 4'000'000;
const char* const DIALOG_ROW2 = "PRIOR TO FIRST RUN, YOU MUST TELL THE PROGRAM WHERE YOUR DATA WILL";
const char* const kFirstRun = "C{Enter}{Enter}A{Enter}Y{Enter}";

int runChart(const std::string& script) {
  headlessStart();
  headlessSetBoundaryBudget(kBudget);
  headlessType(script.c_str());
  return chartRun();
}

std::string settingsLine(const char* format) { return std::string("\"C:\",\"DATA\\\",\"") + format + "\"\r\n"; }
bool dialogShown() { return startsWith(headlessRow(2), DIALOG_ROW2); }
bool requestScreenShown() { return headlessRowAt(8, 5, 24) == "Company ticker symbol --"; }

// The index of the first quote of a year in djia().
size_t yearOf(int year) {
  const std::vector<Quote>& q = djia();
  size_t i = 0;
  while (i < q.size() && q[i].year < year) i++;
  return i;
}

std::string report() {
  char* text = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&text, &len);
  printFailureReport(out, "chart");
  fclose(out);
  std::string s(text, len);
  free(text);
  return s;
}

// ---------------------------------------------------------------------------------------
// Names that are no regular files: the settings file (whose open goes to the dialog, as
// every failure of it does, and whose write then fails naming it) and the price file in
// both layouts. Nothing waits on a FIFO.

TEST(ChartHostile, FifosDevicesAndLoopsAreRefusedWithoutWaiting) {
  hostile::Deadline deadline(60);
  struct Case {
    const char* name;
    const char* settings;  // nullptr: the settings file is the odd one
    const char* path;
    const char* kind;
    const char* file;
    const char* detail;
  };
  const Case cases[] = {
      {"the settings file a FIFO", nullptr, "CORVALE", "fifo", "CORVALE", "a FIFO (named pipe), not a file"},
      {"the settings file a folder", nullptr, "CORVALE", "folder", "CORVALE", "a folder, not a file"},
      {"the settings file a device", nullptr, "CORVALE", "device", "CORVALE", "a device, not a file"},
      {"the settings file a link to itself", nullptr, "CORVALE", "loop", "CORVALE", "a loop of symbolic links"},
      {"an ASCII price file a FIFO", "A", "DATA/GM.dat", "fifo", "C:DATA\\GM.dat", "a FIFO (named pipe), not a file"},
      {"a RANDOM price file a FIFO", "R", "DATA/GM.dat", "fifo", "C:DATA\\GM.dat", "a FIFO (named pipe), not a file"},
      {"a RANDOM price file a device", "R", "DATA/GM.dat", "device", "C:DATA\\GM.dat", "a device, not a file"},
      {"the price folder a loop", "A", "DATA", "loop", "C:DATA\\GM.dat", "a loop of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir dir;
    fileConfineTo(nullptr);
    fs::create_directories("DATA");
    if (c.settings) put("CORVALE", settingsLine(c.settings));
    fs::remove_all(c.path);
    std::string kind = c.kind;
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(c.path, 0644), 0);
    }
    if (kind == "folder") fs::create_directories(c.path);
    if (kind == "device") fs::create_symlink("/dev/null", c.path);
    if (kind == "loop") fs::create_symlink(c.path, c.path);
    const std::string script = c.settings ? "GM{Enter}1/1/87{Enter}{Enter}{Enter}{Enter}" : kFirstRun;
    EXPECT_EQ(runChart(script), 3);
    // The settings file's open went to the dialog, whose write then failed.
    EXPECT_EQ(gFailure.location, c.settings ? LOC_LOAD_OPEN : LOC_SETTINGS_WRITE);
    EXPECT_EQ(gFailure.code, FAIL_PATH_ACCESS);
    EXPECT_STREQ(gFailure.file, c.file);
    const std::string host = c.settings ? " (./DATA/GM.dat)" : " (./CORVALE)";
    EXPECT_EQ(report(), std::string("chart: failure 75 (path/file access error): ") + c.file + host + ": " + c.detail + "\n");
    EXPECT_TRUE(hostile::leftovers(".").empty());
  }
}

// ---------------------------------------------------------------------------------------
// The report: every byte of a name that is not plain text is written out. A settings file
// whose drive holds terminal sequences (a window title, the alternate screen, concealed
// text) reports them as text.

TEST(ChartHostile, TheReportWritesOutEveryByteThatIsNoText) {
  Workdir dir;
  put("CORVALE", "\"\x1b]0;pwned\x07\x1b[?1049h\x1b[8m\x9b" "1m\",\"\",\"A\"\r\n");
  EXPECT_EQ(runChart("GM{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_FILE_NOT_FOUND);
  // The name, then the Linux path it stands for: both written out.
  const std::string shown = "\\x1B]0;pwned\\x07\\x1B[?1049h\\x1B[8m\\x9B1mGM.dat";
  EXPECT_EQ(report(), "chart: failure 53 (file not found): " + shown + " (./" + shown + ")\n");

  // Every byte value in a name: only printable ASCII reaches the output, and one line end.
  std::string all;
  for (int b = 1; b < 256; b++) all += static_cast<char>(b);
  uncaughtFailure(FAIL_FILE_NOT_FOUND, 1, all.c_str());
  std::string line = report();
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  for (size_t i = 0; i + 1 < line.size(); i++)
    EXPECT_TRUE(line[i] >= 0x20 && line[i] < 0x7F) << "byte " << static_cast<int>(static_cast<unsigned char>(line[i]));
  EXPECT_NE(line.find("\\x01\\x02"), std::string::npos);
  EXPECT_NE(line.find(" !\"#$%"), std::string::npos);
  EXPECT_NE(line.find("}~\\x7F\\x80"), std::string::npos);
  EXPECT_NE(line.find("\\xFF"), std::string::npos);
}

// A settings file of NUL bytes makes a price file name of NUL bytes: failure 64 naming it,
// the NUL bytes written out.
TEST(ChartHostile, ANameOfNulBytesIsABadFileNameThatIsNamed) {
  Workdir dir;
  put("CORVALE", std::string(3, '\0') + ",\"\",\"A\"\r\n");
  EXPECT_EQ(runChart("GM{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_BAD_FILE_NAME);
  EXPECT_STREQ(gFailure.file, "\\x00\\x00\\x00GM.dat");
  EXPECT_EQ(report(), "chart: failure 64 (bad file name): \\x00\\x00\\x00GM.dat: the name holds a NUL byte\n");
  // An empty name says so.
  EXPECT_EQ(fileCheckName("", 0), FAIL_BAD_FILE_NAME);
  uncaughtFailure(FAIL_BAD_FILE_NAME, 1, fileFailureName());
  EXPECT_EQ(report(), "chart: failure 64 (bad file name): the file name is empty\n");
}

// ---------------------------------------------------------------------------------------
// The settings file written whole: on a full disk a first run leaves no settings file (and
// the next run asks again); the dialog reached by "*" leaves the old one.

TEST(ChartFullDisk, TheSettingsFileIsWrittenWholeOrNotAtAll) {
  hostile::SmallDisk disk(256 << 10);
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the injected failures below stand in)";
  fs::path previous = fs::current_path();
  fs::current_path(disk.path);
  hostile::fillUp("filler");
  EXPECT_EQ(runChart(kFirstRun), 3);
  EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
  EXPECT_EQ(entries("."), std::vector<std::string>{"filler"}) << "a settings file, or a part of one, stayed";
  // With room again, the next run asks again and writes the file.
  fs::remove("filler");
  EXPECT_EQ(runChart(""), 0);
  EXPECT_TRUE(dialogShown());
  EXPECT_EQ(runChart(kFirstRun), 0);
  EXPECT_EQ(get("CORVALE"), "\"C:\",\"\",\"A\"\r\n");
  // The dialog from the request screen on a full disk: the old file stays.
  hostile::fillUp("filler");
  EXPECT_EQ(runChart(std::string("*{Enter}D{Enter}DATA{Enter}R{Enter}Y{Enter}")), 3);
  EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
  EXPECT_EQ(get("CORVALE"), "\"C:\",\"\",\"A\"\r\n");
  EXPECT_EQ(entries("."), (std::vector<std::string>{"CORVALE", "filler"}));
  fs::current_path(previous);
}

// Every open, write and close of the dialog's write failing in turn, once or from then on:
// the settings file is the old one or the whole new one, and nothing else is left.
TEST(ChartFullDisk, EveryFailureOfTheDialogsWriteLeavesTheOldSettingsFile) {
  Workdir dir;
  const std::string old = settingsLine("A");
  const std::string script = "*{Enter}D{Enter}STOCKS{Enter}R{Enter}Y{Enter}";
  const std::string written = "\"D:\",\"\\STOCKS\\\",\"R\"\r\n";
  SweepCounts counts = faultSweep({FAULT_OPEN, FAULT_WRITE, FAULT_CLOSE}, [&](const Injected* f) {
    // The first open is the settings file's, whose failure opens the dialog at start (where
    // the keys mean other answers): the dialog's own write is what is swept here.
    if (f && f->kind == FAULT_OPEN && f->nth == 1) return;
    put("CORVALE", old);
    headlessStart();
    headlessSetBoundaryBudget(kBudget);
    arm(f);
    headlessType(script.c_str());
    int status = chartRun();
    std::string now = get("CORVALE");
    EXPECT_EQ(entries("."), std::vector<std::string>{"CORVALE"});
    if (!f) {
      ASSERT_EQ(status, 0);
      ASSERT_EQ(now, written);
      return;
    }
    EXPECT_TRUE(now == old || now == written) << now;
    if (status == 3 && gFailure.location == LOC_SETTINGS_WRITE) {
      EXPECT_EQ(now, old) << "the write failed, yet the file changed";
    }
  });
  EXPECT_GE(counts.ops[FAULT_WRITE], 1);
  EXPECT_GE(counts.ops[FAULT_CLOSE], 2);
  // The write cut short after some of its bytes, on the dialog from the request screen and
  // on a first run: the old file, or none.
  for (bool firstRun : {false, true}) {
    for (long long bytes : {1LL, 5LL, 12LL}) {
      SCOPED_TRACE((firstRun ? "first run, cut after " : "cut after ") + std::to_string(bytes) + " bytes");
      std::error_code ec;
      fs::remove("CORVALE", ec);
      if (!firstRun) put("CORVALE", old);
      headlessStart();
      headlessSetBoundaryBudget(kBudget);
      faultArmTornWrite(1, bytes, FAIL_DISK_FULL);
      headlessType(firstRun ? kFirstRun : script.c_str());
      EXPECT_EQ(chartRun(), 3);
      EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
      EXPECT_EQ(get("CORVALE"), firstRun ? "<missing>" : old);
      EXPECT_EQ(entries("."), firstRun ? std::vector<std::string>{} : std::vector<std::string>{"CORVALE"});
    }
  }
}

// ---------------------------------------------------------------------------------------
// The settings dialog writes nothing it cannot read back: a double quote in an answer is
// left out and a value is kept to 255 characters, and the confirmation says so.

// A settings file kept elsewhere, named by a symbolic link that dangles until the first
// run: the dialog's answers are written where the link points, and the link stays.
TEST(ChartHostile, TheSettingsFileIsWrittenThroughADanglingLink) {
  Workdir dir;
  fileConfineTo(nullptr);  // the confinement of the tests refuses every symbolic link
  fs::create_directory("conf");
  fs::create_symlink("conf/settings.txt", "CORVALE");
  EXPECT_EQ(runChart(kFirstRun), 0) << report();
  EXPECT_TRUE(requestScreenShown());
  EXPECT_TRUE(fs::is_symlink("CORVALE")) << "the link was replaced by a file";
  EXPECT_EQ(get("conf/settings.txt"), "\"C:\",\"\",\"A\"\r\n");
  EXPECT_EQ(entries("conf"), std::vector<std::string>{"settings.txt"});
}

TEST(ChartHostile, TheDialogWritesOnlyWhatReadsBack) {
  Workdir dir;
  ASSERT_LE(7 + strlen(SETTINGS_RULE_QUOTE), 80u);
  ASSERT_LE(7 + strlen(SETTINGS_RULE_LENGTH), 80u);
  struct Case {
    std::string drive, folder;
    std::string driveRead, folderRead;
    bool quote, cut;
  };
  const std::string d255(255, 'D'), f255(255, 'F');
  const std::vector<Case> cases = {
      {"X\"", "DATA", "X:", "\\DATA\\", true, false},
      {"C:", "DA\"TA\"", "C:", "\\DATA\\", true, false},
      {"C:", "DATA", "C:", "\\DATA\\", false, false},
      {d255, "DATA", d255.substr(0, 254) + ":", "\\DATA\\", false, true},
      {"C:", f255, "C:", "\\" + f255.substr(0, 253) + "\\", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive.substr(0, 8) + " / " + c.folder.substr(0, 8));
    std::error_code ec;
    fs::remove("CORVALE", ec);
    // Stopped at the confirmation to see it, then confirmed.
    EXPECT_EQ(runChart(c.drive + "{Enter}" + c.folder + "{Enter}R{Enter}"), 0);
    EXPECT_EQ(startsWith(headlessRowAt(13, 8, 73), SETTINGS_RULE_QUOTE), c.quote);
    EXPECT_EQ(startsWith(headlessRowAt(14, 8, 73), SETTINGS_RULE_LENGTH), c.cut);
    EXPECT_EQ(runChart(c.drive + "{Enter}" + c.folder + "{Enter}R{Enter}Y{Enter}"), 0);
    EXPECT_TRUE(requestScreenShown());
    EXPECT_EQ(gSettings.drive, c.driveRead);
    EXPECT_EQ(gSettings.folder, c.folderRead);
    EXPECT_EQ(gSettings.format, "R");
    EXPECT_EQ(get("CORVALE"), "\"" + c.driveRead + "\",\"" + c.folderRead + "\",\"R\"\r\n");
  }
}

// ---------------------------------------------------------------------------------------
// A RANDOM price file that may not be written is read (a read-only mount, or mode 0444 for
// a user other than root).

TEST(ChartHostile, AReadOnlyRandomFileIsCharted) {
  hostile::SmallDisk disk(1 << 20);
  Workdir dir;
  fileConfineTo(nullptr);
  put("CORVALE", settingsLine("R"));
  const hostile::ReadOnly made = hostile::readOnlyFile(disk, "DATA", "DJ.dat", djiaRandom(0, djia().size()));
  if (made == hostile::ReadOnly::NO_MOUNT) GTEST_SKIP() << hostile::kNoReadOnlyMount;
  ASSERT_EQ(made, hostile::ReadOnly::MADE);
  EXPECT_EQ(runChart("DJ{Enter}1/1/87{Enter}12/31/87{Enter}20{Enter}3{Enter}"), 0);
  EXPECT_EQ(gFailure.code, 0);
  EXPECT_TRUE(gConsole.canvasMode) << "the chart is drawn";
  // A missing file cannot be created there: 70, as before.
  EXPECT_EQ(runChart("XX{Enter}1/1/87{Enter}12/31/87{Enter}20{Enter}3{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_PERMISSION_DENIED);
  if (geteuid() != 0) fs::permissions("DATA", fs::perms::owner_all);
}

// ---------------------------------------------------------------------------------------
// The two limits: more than 600 columns, more than 2,000 lines. Each shows its message on
// row 24, waits 5 seconds and restarts; the next request is charted.

TEST(ChartLimits, BeyondALimitTheMessageThenTheNextRequest) {
  Workdir dir;
  const std::vector<Quote>& q = djia();
  // datafix's own direction-A output of the Dow 1983-1999 is some 4,300 lines.
  put("DATA/DJ.dat", djiaAscii(0, q.size()));
  put("DATA/DJ90.dat", djiaAscii(yearOf(1990), yearOf(1991)));
  put("DATA/DJ2000.dat", djiaAscii(0, 2000));
  put("DATA/DJR.dat", djiaRandom(0, q.size()));
  struct Case {
    const char* name;
    const char* format;
    std::string tooMuch, thenFine;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"over 2000 lines", "A", "DJ{Enter}10{Enter}3{Enter}", "DJ90{Enter}10{Enter}3{Enter}", MESSAGE_TOO_MANY_LINES},
      {"over 600 columns, box 1 on the Dow", "R", "DJR{Enter}1/1/87{Enter}12/31/93{Enter}1{Enter}1{Enter}",
       "DJR{Enter}1/1/87{Enter}12/31/93{Enter}50{Enter}3{Enter}", MESSAGE_TOO_MANY_COLUMNS},
      {"over 600 columns, reversal 1", "A", "DJ2000{Enter}1{Enter}1{Enter}", "DJ2000{Enter}10{Enter}3{Enter}",
       MESSAGE_TOO_MANY_COLUMNS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("CORVALE", settingsLine(c.format));
    // The message is on row 24 when the script runs out during the wait's restart...
    EXPECT_EQ(runChart(c.tooMuch), 0);
    EXPECT_EQ(gFailure.code, 0);
    EXPECT_EQ(headlessClockMs(), 5000);
    EXPECT_TRUE(requestScreenShown()) << "the session goes on at the request screen";
    // ... and seen before the restart clears it.
    headlessStart();
    chartReset();
    headlessType(c.tooMuch.c_str());
    headlessSetBoundaryBudget(kBudget);
    gSettings = Settings{"C:", "DATA\\", c.format};
    Flow f = requestScreen();
    if (f == FLOW_GO) f = loadPriceSeries(&gSeries);
    if (f == FLOW_GO) f = buildColumns(&gSeries, &gColumns);
    EXPECT_EQ(f, FLOW_RESTART);
    EXPECT_EQ(headlessRow(24), std::string(c.message) + std::string(80 - strlen(c.message), ' '));
    fileCloseAll();
    // The next request after the restart is charted.
    EXPECT_EQ(runChart(c.tooMuch + c.thenFine), 0);
    EXPECT_TRUE(gConsole.canvasMode);
    EXPECT_EQ(headlessClockMs(), 5000);
  }
}

}  // namespace
