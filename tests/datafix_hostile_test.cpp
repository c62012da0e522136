// datafix in a hostile environment: a disk that fills up, signals at any moment of a
// conversion, two conversions writing one target, FIFOs and devices where files are
// expected, read-only price files, loops of symbolic links. The old target is checked
// whole after every one of them.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/report.h"
#include "datafix/datafix.h"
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
using hostile::leftovers;

constexpr int64_t kBudget = 4'000'000;

int runDatafix(const std::string& script) {
  headlessStart();
  headlessSetBoundaryBudget(kBudget);
  headlessType(script.c_str());
  return datafixRun();
}

std::string first(const std::string& ticker, const std::string& direction, const std::string& source = "src",
                  const std::string& target = "dst") {
  return ticker + "{Enter}" + direction + "{Enter}" + source + "{Enter}" + target + "{Enter}";
}

const std::string kWholeCalendar = "1/1/83{Enter}12/31/99{Enter}";
const std::string kOldText = "\" 1/ 3/83\",1,1,1\r\n";

// Record n (from 1) of a RANDOM-layout image; zeros past its end.
std::string recordOf(const std::string& image, size_t n) {
  size_t at = (n - 1) * RECORD_LEN;
  std::string r = at < image.size() ? image.substr(at, RECORD_LEN) : "";
  r.resize(RECORD_LEN, '\0');
  return r;
}

bool sameRecords(const std::string& a, const std::string& b) {
  size_t n = std::max(a.size(), b.size()) / RECORD_LEN + 1;
  for (size_t i = 1; i <= n; i++)
    if (recordOf(a, i) != recordOf(b, i)) return false;
  return true;
}

// The target after the lines of a text source went onto base, by direction R's rules.
std::string afterText(const std::string& base, const std::vector<Quote>& q, size_t from, size_t to, float scale) {
  std::string image = base;
  for (size_t i = from; i < to; i++) {
    size_t day = static_cast<size_t>(dayOf(q[i]));
    if (image.size() < day * RECORD_LEN) image.resize(day * RECORD_LEN, '\0');
    float p = q[i].close * scale;
    image.replace((day - 1) * RECORD_LEN, RECORD_LEN, recordBytes(p, p, p));
  }
  return image;
}

// The text source of the quotes from..to with every price scaled (written exactly).
std::string scaledAscii(size_t from, size_t to, float scale) {
  const std::vector<Quote>& q = djia();
  std::string s;
  for (size_t i = from; i < to; i++) {
    char number[64];
    snprintf(number, sizeof number, "%.9g", static_cast<double>(q[i].close * scale));
    s += "\"" + dateText(q[i]) + "\"," + number + "," + number + "," + number + "\r\n";
  }
  return s;
}

// The index range of the quotes of one year.
std::pair<size_t, size_t> yearRange(int year) {
  const std::vector<Quote>& q = djia();
  size_t from = 0;
  while (from < q.size() && q[from].year < year) from++;
  size_t to = from;
  while (to < q.size() && q[to].year == year) to++;
  return {from, to};
}

// What direction A writes from the whole Dow over the given dates, found by a run in a
// folder of its own.
std::string directionAOutput(const std::string& dates) {
  Workdir dir;
  put("src/DJ.DAT", djiaRandom(0, djia().size()));
  fs::create_directories("dst");
  EXPECT_EQ(runDatafix(first("DJ", "A") + dates), 0);
  return get("dst/DJ.DAT");
}

// ---------------------------------------------------------------------------------------
// A disk that fills up: a tmpfs of 1 MB, with only so much room left.

// Takes the room of the disk but `room` bytes.
void leaveRoom(const std::string& disk, size_t room) {
  put(disk + "/spare", std::string(room, 's'));
  hostile::fillUp(disk + "/filler");
  fs::remove(disk + "/spare");
}

TEST(DatafixFullDisk, DirectionAKeepsTheOldTargetAndLeavesNoNewFile) {
  const std::string whole = directionAOutput(kWholeCalendar);
  ASSERT_GT(whole.size(), 100000u);
  hostile::SmallDisk disk(1 << 20);
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the injected ENOSPC of the fault sweeps stands in)";
  Workdir dir;
  fileConfineTo(nullptr);
  put("src/DJ.DAT", djiaRandom(0, djia().size()));
  fs::create_symlink(disk.path, "dst");
  for (size_t room : {size_t{0}, size_t{4096}, size_t{40000}, whole.size() / 2, whole.size() - 4096}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    put(disk.path + "/DJ.DAT", kOldText);
    leaveRoom(disk.path, room);
    EXPECT_EQ(runDatafix(first("DJ", "A") + kWholeCalendar), 3);
    EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
    EXPECT_EQ(get(disk.path + "/DJ.DAT"), kOldText);
    EXPECT_EQ(entries(disk.path), (std::vector<std::string>{"DJ.DAT", "filler"}));
    fs::remove(disk.path + "/filler");
  }
  // With room again, the conversion writes the whole target.
  EXPECT_EQ(runDatafix(first("DJ", "A") + kWholeCalendar), 0);
  EXPECT_EQ(get(disk.path + "/DJ.DAT"), whole);
}

// A target of two names is written in place (a new file would leave the other name with
// the old data): its room is taken before a byte changes, so a full disk leaves it whole.
TEST(DatafixFullDisk, ATargetOfTwoLinksIsWrittenWholeInPlaceOrNotAtAll) {
  const std::string whole = directionAOutput(kWholeCalendar);
  hostile::SmallDisk disk(1 << 20);
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
  Workdir dir;
  fileConfineTo(nullptr);
  put("src/DJ.DAT", djiaRandom(0, djia().size()));
  fs::create_symlink(disk.path, "dst");
  for (size_t room : {size_t{0}, size_t{40000}, whole.size() / 2}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    put(disk.path + "/DJ.DAT", kOldText);
    fs::remove(disk.path + "/OTHER.DAT");
    fs::create_hard_link(disk.path + "/DJ.DAT", disk.path + "/OTHER.DAT");
    leaveRoom(disk.path, room);
    EXPECT_EQ(runDatafix(first("DJ", "A") + kWholeCalendar), 3);
    EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
    EXPECT_EQ(get(disk.path + "/DJ.DAT"), kOldText);
    EXPECT_EQ(get(disk.path + "/OTHER.DAT"), kOldText);
    fs::remove(disk.path + "/filler");
  }
  EXPECT_EQ(runDatafix(first("DJ", "A") + kWholeCalendar), 0);
  EXPECT_EQ(get(disk.path + "/DJ.DAT"), whole);
  EXPECT_EQ(get(disk.path + "/OTHER.DAT"), whole);
}

// Direction R updates its target in place: a disk that fills up while the target grows
// leaves whole records only, the old ones and a first part of the lines.
TEST(DatafixFullDisk, DirectionRLeavesWholeRecordsOnly) {
  hostile::SmallDisk disk(1 << 20);
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
  Workdir dir;
  fileConfineTo(nullptr);
  const std::vector<Quote>& q = djia();
  put("src/DJ.DAT", djiaAscii(0, q.size()));
  fs::create_symlink(disk.path, "dst");
  // An old target of 101 records with something in each: an end that lies inside a page.
  std::string old(101 * RECORD_LEN, '\0');
  for (size_t i = 0; i < old.size(); i++) old[i] = static_cast<char>(0x40 + i % 61);
  const std::string full = afterText(old, q, 0, q.size(), 1.0f);
  int cutShort = 0;
  for (size_t room = 0; room < full.size(); room += 9000) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    put(disk.path + "/DJ.DAT", old);
    leaveRoom(disk.path, room);
    int status = runDatafix(first("DJ", "R") + "N{Enter}");
    std::string target = get(disk.path + "/DJ.DAT");
    fs::remove(disk.path + "/filler");
    if (status == 0) {
      EXPECT_TRUE(sameRecords(target, full));
      continue;
    }
    EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
    ASSERT_EQ(target.size() % RECORD_LEN, 0u) << "the file ends inside a record";
    size_t m = 0;
    while (m < q.size() && recordOf(target, static_cast<size_t>(dayOf(q[m]))) ==
                               recordOf(full, static_cast<size_t>(dayOf(q[m]))))
      m++;
    EXPECT_TRUE(sameRecords(target, afterText(old, q, 0, m, 1.0f)))
        << "not the old records with the first " << m << " lines on them";
    cutShort += m > 0;
  }
  EXPECT_GT(cutShort, 0) << "no run stopped part-way through the lines";
}

// The headless double's ENOSPC at every write of a direction-A conversion: the old target
// each time (the fault sweep of datafix_reliability_test does every operation; this is
// the full disk as a user meets it, at the close too).
TEST(DatafixFullDisk, InjectedDiskFullAtEveryWriteAndTheCloseKeepsTheOldTarget) {
  Workdir dir;
  put("src/DJ.DAT", djiaRandom(0, djia().size()));
  const std::string script = first("DJ", "A") + kWholeCalendar;
  put("dst/DJ.DAT", kOldText);
  ASSERT_EQ(runDatafix(script), 0);
  const long long writes = gFaults.seen[FAULT_WRITE], closes = gFaults.seen[FAULT_CLOSE];
  ASSERT_GE(writes, 2);
  for (int kind : {FAULT_WRITE, FAULT_CLOSE}) {
    for (long long nth = 1; nth <= (kind == FAULT_WRITE ? writes : closes); nth++) {
      SCOPED_TRACE(std::string(kind == FAULT_WRITE ? "write #" : "close #") + std::to_string(nth));
      put("dst/DJ.DAT", kOldText);
      headlessStart();
      headlessSetBoundaryBudget(kBudget);
      faultArm(static_cast<FaultKind>(kind), nth, FAIL_DISK_FULL, true);
      headlessType(script.c_str());
      EXPECT_EQ(datafixRun(), 3);
      EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
      EXPECT_EQ(get("dst/DJ.DAT"), kOldText);
      EXPECT_EQ(entries("dst"), std::vector<std::string>{"DJ.DAT"});
    }
  }
}

// A write that the disk cuts short, at any byte, injected by the headless double: direction
// R leaves every record whole (the old one or the new one) and a file of whole records, with
// and without the clean-file step, over a target that grows and one that is overwritten;
// direction A leaves the old target.
TEST(DatafixFullDisk, WritesCutShortAnywhereLeaveWholeRecords) {
  Workdir dir;
  const std::vector<Quote>& q = djia();
  put("src/DJ.DAT", djiaAscii(0, q.size()));
  makeMonthLengths();
  const size_t cleanUpTo = static_cast<size_t>(dayFromDate("12/31/99"));
  std::string small(101 * RECORD_LEN, '\0'), large(cleanUpTo * RECORD_LEN, '\0');
  for (size_t i = 0; i < small.size(); i++) small[i] = static_cast<char>(0x40 + i % 61);
  for (size_t i = 0; i < large.size(); i++) large[i] = static_cast<char>(0x21 + i % 83);
  int runs = 0;
  for (const std::string* old : {&small, &large}) {
    for (bool cleanStep : {false, true}) {
      SCOPED_TRACE(std::string(old == &small ? "a target that grows" : "a target overwritten") +
                   (cleanStep ? ", with the clean-file step" : ""));
      const std::string script = first("DJ", "R") + (cleanStep ? "Y{Enter}12/31/99{Enter}" : "N{Enter}");
      put("dst/DJ.DAT", *old);
      ASSERT_EQ(runDatafix(script), 0);
      const std::string full = get("dst/DJ.DAT");
      const std::string zeros = cleanStep ? std::string(cleanUpTo * RECORD_LEN, '\0') : "";
      const long long writes = gFaults.seen[FAULT_WRITE];
      for (long long nth = 1; nth <= writes; nth++) {
        for (long long bytes : {1LL, 23LL, 4097LL, 40000LL}) {
          SCOPED_TRACE("write #" + std::to_string(nth) + " cut after " + std::to_string(bytes) + " bytes");
          put("dst/DJ.DAT", *old);
          headlessStart();
          headlessSetBoundaryBudget(kBudget);
          faultArmTornWrite(nth, bytes, FAIL_DISK_FULL, true);
          headlessType(script.c_str());
          int status = datafixRun();
          std::string target = get("dst/DJ.DAT");
          runs++;
          if (status == 0) continue;  // the cut fell past the end of the last write
          EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
          ASSERT_EQ(target.size() % RECORD_LEN, 0u) << "the file ends inside a record";
          size_t records = std::max(target.size(), full.size()) / RECORD_LEN;
          for (size_t n = 1; n <= records; n++) {
            std::string r = recordOf(target, n);
            ASSERT_TRUE(r == recordOf(*old, n) || r == recordOf(full, n) || (cleanStep && r == recordOf(zeros, n)))
                << "record " << n << " is neither the old one nor a new one";
          }
        }
      }
    }
  }
  EXPECT_GT(runs, 16);
  // Direction A: the old target, and no new file left.
  put("src/DJ.DAT", djiaRandom(0, q.size()));
  const std::string script = first("DJ", "A") + kWholeCalendar;
  put("dst/DJ.DAT", kOldText);
  ASSERT_EQ(runDatafix(script), 0);
  const long long writes = gFaults.seen[FAULT_WRITE];
  for (long long nth = 1; nth <= writes; nth++) {
    for (long long bytes : {1LL, 4097LL}) {
      SCOPED_TRACE("direction A, write #" + std::to_string(nth) + " cut after " + std::to_string(bytes) + " bytes");
      put("dst/DJ.DAT", kOldText);
      headlessStart();
      headlessSetBoundaryBudget(kBudget);
      faultArmTornWrite(nth, bytes, FAIL_DISK_FULL);
      headlessType(script.c_str());
      EXPECT_EQ(datafixRun(), 3);
      EXPECT_EQ(get("dst/DJ.DAT"), kOldText);
      EXPECT_EQ(entries("dst"), std::vector<std::string>{"DJ.DAT"});
    }
  }
}

// Enter at the beginning-date prompt gives day 0, whose record cannot be read (63): the old
// target stays.
TEST(DatafixHostile, AFailureAtTheFirstRecordKeepsTheOldTarget) {
  Workdir dir;
  put("src/DJ.DAT", djiaRandom(0, 100));
  put("dst/DJ.DAT", kOldText);
  EXPECT_EQ(runDatafix(first("DJ", "A") + "{Enter}{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_BAD_RECORD_NUMBER);
  EXPECT_EQ(get("dst/DJ.DAT"), kOldText);
  EXPECT_EQ(entries("dst"), std::vector<std::string>{"DJ.DAT"});
}

// What the old target carried stays with the new one: its mode, an extended attribute, its
// second name (written in place, so both names hold the new data).
TEST(DatafixHostile, TheNewTargetKeepsTheOldOnesModeAttributesAndLinks) {
  const std::string whole = directionAOutput(kWholeCalendar);
  Workdir dir;
  put("src/DJ.DAT", djiaRandom(0, djia().size()));
  put("dst/DJ.DAT", kOldText);
  chmod("dst/DJ.DAT", 0640);
  const bool attributes = setxattr("dst/DJ.DAT", "user.note", "dow", 3, 0) == 0;
  EXPECT_EQ(runDatafix(first("DJ", "A") + kWholeCalendar), 0);
  EXPECT_EQ(get("dst/DJ.DAT"), whole);
  struct stat st;
  ASSERT_EQ(stat("dst/DJ.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  char value[8] = {};
  if (attributes) {
    EXPECT_EQ(getxattr("dst/DJ.DAT", "user.note", value, sizeof value), 3);
  }
  // A second name.
  put("dst/DJ.DAT", kOldText);
  fs::create_hard_link("dst/DJ.DAT", "dst/COPY.DAT");
  EXPECT_EQ(runDatafix(first("DJ", "A") + kWholeCalendar), 0);
  EXPECT_EQ(get("dst/COPY.DAT"), whole);
  EXPECT_EQ(entries("dst"), (std::vector<std::string>{"COPY.DAT", "DJ.DAT"}));
}

// Another user's file with the name of the new file: failure 58 (file already exists), not
// a device fault; that file and the target stay as they are.
TEST(DatafixHostile, AFileInTheWayOfTheNewTargetIsFailure58) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the planted file to another user needs root";
  Workdir dir;
  put("src/DJ.DAT", djiaRandom(0, 100));
  put("dst/DJ.DAT", kOldText);
  const std::string planted = "dst/.DJ.DAT.pf-partial." + std::to_string(getpid());
  put(planted, "planted");
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  EXPECT_EQ(runDatafix(first("DJ", "A") + kWholeCalendar), 3);
  EXPECT_EQ(gFailure.code, FAIL_FILE_EXISTS);
  EXPECT_EQ(get(planted), "planted");
  EXPECT_EQ(get("dst/DJ.DAT"), kOldText);
}

// ---------------------------------------------------------------------------------------
// Signals at random moments of direction A, to the real program on a pseudo-terminal: the
// target is the old one or the whole new one, never a part. SIGTERM, SIGHUP and SIGINT
// leave no new file behind; what SIGKILL leaves is removed by the next conversion.

const std::string kDatafix = std::string(PF_BINARY_DIR) + "/datafix";
const std::string kKeysA = "DJ\rA\rsrc\rdst\r1/1/83\r12/31/99\r";

TEST(DatafixSignals, AKillAtAnyMomentOfDirectionALeavesTheOldTargetOrTheWholeNewOne) {
  if (access(kDatafix.c_str(), X_OK) != 0) GTEST_SKIP() << "no datafix binary at " << kDatafix;
  const std::string whole = directionAOutput(kWholeCalendar);
  Workdir dir;
  put("src/DJ.DAT", djiaRandom(0, djia().size()));
  put("dst/DJ.DAT", kOldText);

  // How long a conversion takes, from the keys to the new target.
  int64_t took = 0;
  {
    hostile::PtyProgram p;
    ASSERT_TRUE(p.start(kDatafix, dir.path));
    ASSERT_TRUE(p.waitStarted());
    int64_t t0 = hostile::nowMs();
    p.type(kKeysA);
    while (get("dst/DJ.DAT") != whole && hostile::nowMs() - t0 < 20000) p.drain(1);
    took = hostile::nowMs() - t0;
    ASSERT_TRUE(get("dst/DJ.DAT") == whole)
        << "no whole new target after " << took << " ms; the screen's last bytes: "
        << hostile::shown(p.output.substr(p.output.size() > 400 ? p.output.size() - 400 : 0));
    p.type("\x03");  // Ctrl+Break at the first screen
    EXPECT_EQ(p.waitEnd(5000), 0);
  }
  const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGKILL};
  std::mt19937 rng(15);
  std::map<std::string, int> outcomes;
  int killedWhileWriting = 0;
  const int trials = envInt("PF_KILL_TRIALS", 32);
  for (int trial = 0; trial < trials; trial++) {
    const int sig = signals[trial % 4];
    const int64_t delay = static_cast<int64_t>(rng() % static_cast<unsigned>(took + took / 4 + 1));
    SCOPED_TRACE(std::string(strsignal(sig)) + " " + std::to_string(delay) + " ms after the keys");
    put("dst/DJ.DAT", kOldText);
    hostile::PtyProgram p;
    ASSERT_TRUE(p.start(kDatafix, dir.path));
    ASSERT_TRUE(p.waitStarted());
    int64_t t0 = hostile::nowMs();
    p.type(kKeysA);
    while (hostile::nowMs() - t0 < delay) p.drain(1);
    kill(p.pid, sig);
    EXPECT_EQ(p.waitEnd(5000), 128 + sig);
    std::string target = get("dst/DJ.DAT");
    ASSERT_TRUE(target == kOldText || target == whole) << target.size() << " bytes: a part of the new target";
    outcomes[std::string(strsignal(sig)) + (target == whole ? ": new" : ": old")]++;
    std::vector<std::string> left = leftovers("dst");
    if (sig != SIGKILL) {
      EXPECT_TRUE(left.empty()) << left[0];
    }
    killedWhileWriting += !left.empty();
    // A leftover is taken away by the next writer in the folder.
    if (!left.empty()) {
      ASSERT_EQ(runDatafix(first("DJ", "A") + kWholeCalendar), 0);
      EXPECT_EQ(get("dst/DJ.DAT"), whole);
      EXPECT_TRUE(leftovers("dst").empty());
    }
  }
  // The window closed with SIGHUP ignored (as under nohup): the program sees its terminal
  // go, ends as after Ctrl+Break, and the target is the old one or the whole new one.
  for (int trial = 0; trial < 8; trial++) {
    const int64_t delay = static_cast<int64_t>(rng() % static_cast<unsigned>(took + took / 4 + 1));
    SCOPED_TRACE("the terminal closed " + std::to_string(delay) + " ms after the keys");
    put("dst/DJ.DAT", kOldText);
    hostile::PtyProgram p;
    ASSERT_TRUE(p.start(kDatafix, dir.path, [] { signal(SIGHUP, SIG_IGN); }));
    ASSERT_TRUE(p.waitStarted());
    int64_t t0 = hostile::nowMs();
    p.type(kKeysA);
    while (hostile::nowMs() - t0 < delay) p.drain(1);
    close(p.master);
    p.master = -1;
    EXPECT_EQ(p.waitEnd(5000), 0);
    std::string target = get("dst/DJ.DAT");
    ASSERT_TRUE(target == kOldText || target == whole) << target.size() << " bytes: a part of the new target";
    outcomes[std::string("terminal closed") + (target == whole ? ": new" : ": old")]++;
    EXPECT_TRUE(leftovers("dst").empty());
  }
  printf("[ signals  ] a conversion takes %lld ms;", static_cast<long long>(took));
  for (const auto& [what, n] : outcomes) printf(" %s %d;", what.c_str(), n);
  printf(" SIGKILL left a new file %d times\n", killedWhileWriting);
}

// ---------------------------------------------------------------------------------------
// Two conversions writing one target at once, in two processes.

// Runs the two scripts in two child processes that start together, the second after
// `laterUs` microseconds; returns when both end.
void runTogether(const std::string& a, const std::string& b, int64_t laterUs) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  pid_t pids[2];
  const std::string* scripts[2] = {&a, &b};
  for (int i = 0; i < 2; i++) {
    pids[i] = fork();
    ASSERT_GE(pids[i], 0);
    if (pids[i] == 0) {
      close(gate[1]);
      char c;
      ssize_t n = read(gate[0], &c, 1);  // the gate opens for both at once
      (void)n;
      if (i == 1) usleep(static_cast<useconds_t>(laterUs));
      _exit(runDatafix(*scripts[i]));
    }
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : pids) {
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a writer ended with " << st;
  }
}

// How long a headless run of the script takes here, in microseconds.
int64_t runTime(const std::string& script) {
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  runDatafix(script);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  return (t1.tv_sec - t0.tv_sec) * 1000000 + (t1.tv_nsec - t0.tv_nsec) / 1000;
}

TEST(DatafixTwoWriters, DirectionRWritersNeverInterleave) {
  Workdir dir;
  const std::vector<Quote>& q = djia();
  auto [from90, to90] = yearRange(1990);
  put("all/DJ.DAT", djiaAscii(0, q.size()));
  put("y90/DJ.DAT", scaledAscii(from90, to90, 2.0f));
  const std::string old = djiaRandom(0, 50, 3.0f);
  const std::string onlyAll = afterText(old, q, 0, q.size(), 1.0f);
  const std::string only90 = afterText(old, q, from90, to90, 2.0f);
  const std::string allThen90 = afterText(onlyAll, q, from90, to90, 2.0f);
  const std::string all = first("DJ", "R", "all") + "N{Enter}", y90 = first("DJ", "R", "y90") + "N{Enter}";
  put("dst/DJ.DAT", old);
  const int64_t took = runTime(all);
  std::mt19937 rng(3);
  std::map<std::string, int> outcomes;
  for (int trial = 0; trial < envInt("PF_WRITER_TRIALS", 24); trial++) {
    const int64_t later = static_cast<int64_t>(rng() % static_cast<unsigned>(took + 1));
    SCOPED_TRACE("trial " + std::to_string(trial) + ", the second " + std::to_string(later) + " us later");
    put("dst/DJ.DAT", old);
    runTogether(all, y90, later);
    std::string target = get("dst/DJ.DAT");
    // One after the other (the later wins for 1990; the whole Dow after 1990 is the whole
    // Dow), or one alone when the other was told the file is in use.
    const char* outcome = sameRecords(target, allThen90) ? "1983-99 then 1990"
                          : sameRecords(target, onlyAll) ? "1983-99 last or alone"
                          : sameRecords(target, only90)  ? "1990 alone"
                                                         : nullptr;
    ASSERT_NE(outcome, nullptr) << "the target is neither writer's";
    outcomes[outcome]++;
  }
  printf("[ writers  ] direction R, a conversion of %lld us:", static_cast<long long>(took));
  for (const auto& [what, n] : outcomes) printf(" %s %d;", what.c_str(), n);
  printf("\n");
}

TEST(DatafixTwoWriters, DirectionAWritersLeaveOneWholeTarget) {
  const std::string whole = directionAOutput(kWholeCalendar);
  const std::string y90 = directionAOutput("1/1/90{Enter}12/31/90{Enter}");
  Workdir dir;
  put("src/DJ.DAT", djiaRandom(0, djia().size()));
  const std::string all = first("DJ", "A") + kWholeCalendar, in90 = first("DJ", "A") + "1/1/90{Enter}12/31/90{Enter}";
  const int64_t took = runTime(all);
  std::mt19937 rng(4);
  std::map<std::string, int> outcomes;
  for (int trial = 0; trial < envInt("PF_WRITER_TRIALS", 24); trial++) {
    const int64_t later = static_cast<int64_t>(rng() % static_cast<unsigned>(took + 1));
    SCOPED_TRACE("trial " + std::to_string(trial) + ", the second " + std::to_string(later) + " us later");
    put("dst/DJ.DAT", kOldText);
    runTogether(all, in90, later);
    std::string target = get("dst/DJ.DAT");
    ASSERT_TRUE(target == whole || target == y90) << target.size() << " bytes: neither writer's";
    outcomes[target == whole ? "1983-99 last" : "1990 last"]++;
    EXPECT_EQ(entries("dst"), std::vector<std::string>{"DJ.DAT"});
  }
  printf("[ writers  ] direction A, a conversion of %lld us:", static_cast<long long>(took));
  for (const auto& [what, n] : outcomes) printf(" %s %d;", what.c_str(), n);
  printf("\n");
}

// A writer that finds the target locked is told so, waits for a key and goes back to the
// first screen; the target is untouched. So with the clean-file step.
TEST(DatafixTwoWriters, TheSecondWriterIsToldTheFileIsInUse) {
  Workdir dir;
  put("src/DJ.DAT", djiaAscii(0, 40));
  const std::string old = djiaRandom(0, 50, 3.0f);
  put("dst/DJ.DAT", old);
  int holder = open("dst/DJ.DAT", O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  ASSERT_LT(strlen(MESSAGE_TARGET_IN_USE), 80u);
  for (const std::string clean : {"N{Enter}", "Y{Enter}12/31/99{Enter}"}) {
    SCOPED_TRACE(clean);
    // No key to go on with: the message stays on the screen when the script ends.
    EXPECT_EQ(runDatafix(first("DJ", "R") + clean), 0);
    EXPECT_EQ(headlessRowAt(10, 1, static_cast<int>(strlen(MESSAGE_TARGET_IN_USE))), MESSAGE_TARGET_IN_USE);
    EXPECT_EQ(get("dst/DJ.DAT"), old);
    // A key brings the first screen back.
    EXPECT_EQ(runDatafix(first("DJ", "R") + clean + "x"), 0);
    EXPECT_EQ(headlessRowAt(5, 1, 20), "Enter ticker symbol ");
    EXPECT_EQ(headlessRowAt(10, 1, 20), std::string(20, ' '));
    EXPECT_EQ(gFailure.code, 0);
    EXPECT_EQ(get("dst/DJ.DAT"), old);
  }
  close(holder);
  // Unlocked, the conversion runs.
  EXPECT_EQ(runDatafix(first("DJ", "R") + "N{Enter}"), 0);
  EXPECT_TRUE(sameRecords(get("dst/DJ.DAT"), afterText(old, djia(), 0, 40, 1.0f)));
}

// ---------------------------------------------------------------------------------------
// Names that are no regular files, and loops of symbolic links: each refused at once with
// 75, the report naming the file and what it is, nothing blocking and nothing changed.

TEST(DatafixHostile, FifosDevicesAndFoldersAreRefusedWithoutWaiting) {
  hostile::Deadline deadline(60);
  struct Case {
    const char* name;
    const char* direction;
    const char* path;   // what is made at this path
    const char* kind;   // "fifo", "folder", "device", "loop"
    const char* file;   // the name in the report
    const char* detail;
  };
  const Case cases[] = {
      {"direction R, the text source a FIFO", "R", "src/DJ.DAT", "fifo", "src\\DJ.DAT", "a FIFO (named pipe), not a file"},
      {"direction A, the RANDOM source a FIFO", "A", "src/DJ.DAT", "fifo", "src\\DJ.DAT", "a FIFO (named pipe), not a file"},
      {"direction A, the text target a FIFO", "A", "dst/DJ.DAT", "fifo", "dst\\DJ.DAT", "a FIFO (named pipe), not a file"},
      {"direction R, the RANDOM target a FIFO", "R", "dst/DJ.DAT", "fifo", "dst\\DJ.DAT", "a FIFO (named pipe), not a file"},
      {"direction R, the text source a folder", "R", "src/DJ.DAT", "folder", "src\\DJ.DAT", "a folder, not a file"},
      {"direction A, the text target a device", "A", "dst/DJ.DAT", "device", "dst\\DJ.DAT", "a device, not a file"},
      {"direction R, the RANDOM target a device", "R", "dst/DJ.DAT", "device", "dst\\DJ.DAT", "a device, not a file"},
      {"direction A, the target a link to itself", "A", "dst/DJ.DAT", "loop", "dst\\DJ.DAT", "a loop of symbolic links"},
      {"direction R, the source a link to itself", "R", "src/DJ.DAT", "loop", "src\\DJ.DAT", "a loop of symbolic links"},
      {"direction R, the target folder a loop", "R", "dst", "loop", "dst\\DJ.DAT", "a loop of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir dir;
    fileConfineTo(nullptr);  // links and devices are what is tested
    const bool directionR = c.direction[0] == 'R';
    put("src/DJ.DAT", directionR ? djiaAscii(0, 30) : djiaRandom(0, 30));
    put("dst/DJ.DAT", kOldText);
    fs::remove_all(c.path);
    std::string kind = c.kind;
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(c.path, 0644), 0);
    }
    if (kind == "folder") fs::create_directories(c.path);
    if (kind == "device") fs::create_symlink("/dev/null", c.path);
    if (kind == "loop") fs::create_symlink(fs::path(c.path).filename(), c.path);
    EXPECT_EQ(runDatafix(first("DJ", c.direction) + (directionR ? "N{Enter}" : "1/1/83{Enter}12/31/83{Enter}")), 3);
    EXPECT_EQ(gFailure.code, FAIL_PATH_ACCESS);
    EXPECT_STREQ(gFailure.file, c.file);
    EXPECT_STREQ(gFailure.detail, c.detail);
    char* text = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&text, &len);
    printFailureReport(out, "datafix");
    fclose(out);
    std::string host = std::string(" (./") + c.file + ")";
    std::replace(host.begin(), host.end(), '\\', '/');
    EXPECT_EQ(std::string(text, len),
              std::string("datafix: failure 75 (path/file access error): ") + c.file + host + ": " + c.detail + "\n");
    free(text);
    if (std::string(c.path) != "dst/DJ.DAT" && std::string(c.path) != "dst") {
      EXPECT_EQ(get("dst/DJ.DAT"), kOldText);
    }
  }
}

// A RANDOM source that may not be written (a read-only mount; mode 0444 for a user other
// than root) is only read by direction A: the conversion runs.
TEST(DatafixHostile, AReadOnlyRandomSourceIsConverted) {
  const std::string whole = directionAOutput("1/1/90{Enter}12/31/90{Enter}");
  hostile::SmallDisk disk(1 << 20);
  Workdir dir;
  fileConfineTo(nullptr);
  fs::create_directories("dst");
  const hostile::ReadOnly made = hostile::readOnlyFile(disk, "src", "DJ.DAT", djiaRandom(0, djia().size()));
  if (made == hostile::ReadOnly::NO_MOUNT) GTEST_SKIP() << hostile::kNoReadOnlyMount;
  ASSERT_EQ(made, hostile::ReadOnly::MADE);
  EXPECT_EQ(runDatafix(first("DJ", "A") + "1/1/90{Enter}12/31/90{Enter}"), 0);
  EXPECT_EQ(gFailure.code, 0);
  EXPECT_EQ(get("dst/DJ.DAT"), whole);
  // Direction R must write its target there: that is refused (70), as before.
  put("txt/DJ.DAT", djiaAscii(0, 30));
  EXPECT_EQ(runDatafix(first("DJ", "R", "txt", "src") + "N{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_PERMISSION_DENIED);
  if (geteuid() != 0) fs::permissions("src", fs::perms::owner_all);
}

// A text target the user may not write (mode 0444) stays as it is, though its folder would
// let a new file take its name: direction A ends with failure 70 and leaves no new file.
// Root may write anything, so as root the run is made by a child that has become nobody.
TEST(DatafixHostile, AReadOnlyTextTargetIsLeftAlone) {
  Workdir dir;
  fileConfineTo(nullptr);
  put("src/DJ.DAT", djiaRandom(0, 300));
  put("dst/DJ.DAT", kOldText);
  fs::permissions("dst/DJ.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto run = [] {
    int status = runDatafix(first("DJ", "A") + "1/1/83{Enter}3/1/83{Enter}");
    return status == 3 && gFailure.code == FAIL_PERMISSION_DENIED ? 0 : 1;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(run(), 0) << "failure " << gFailure.code;
  } else {
    // The folders open to all, the target still read-only.
    for (const char* folder : {".", "src", "dst"}) fs::permissions(folder, fs::perms::all);
    fs::permissions("src/DJ.DAT", fs::perms::all);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 ? run() : 2);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status " << status;
  }
  EXPECT_EQ(get("dst/DJ.DAT"), kOldText);
  EXPECT_EQ(entries("dst"), std::vector<std::string>{"DJ.DAT"});
}

}  // namespace
