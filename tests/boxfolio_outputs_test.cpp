// boxfolio's outputs, by the real binary: a replaced file keeps its mode, links, ACLs and
// attributes, the new file is private while it is written and goes with the signals that
// end the run, leftovers are told apart, failures are named, an output that is the input
// is refused, names are taken literally and printed escaped, devices and pipes are written
// directly. (Other users, read-only folders and mounts: tests/e2e/replace_users.sh.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "boxfolio_support.h"
#include "support/boxfolio_run.h"
#include "support/tempdir.h"

namespace {

using boxrun::boxfolio;
using boxtest::kMsft;

const std::string kProgram = std::string(PF_BINARY_DIR) + "/boxfolio";

// A run of boxfolio started with more of the environment (LD_PRELOAD of the fault library
// among it); `before` runs in the child before the program starts.
struct Started {
  pid_t pid;
  std::string errPath;
};

Started start(const std::vector<std::string>& args, const std::vector<std::string>& env,
              void (*before)() = nullptr) {
  char errPath[] = "/tmp/pfbox-err-XXXXXX";
  int err = mkstemp(errPath);
  std::vector<std::string> text = {kProgram};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    // The sanitizers' runtime wants to be the first library; the fault library comes first.
    putenv(strdup("ASAN_OPTIONS=verify_asan_link_order=0"));
    if (before) before();
    dup2(err, 2);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execv(kProgram.c_str(), argv.data());
    _exit(127);
  }
  close(err);
  return {pid, errPath};
}

// Waits for the run: its exit status, or 128 + the signal that ended it; its messages.
int finish(const Started& s, std::string* err) {
  int status = 0;
  waitpid(s.pid, &status, 0);
  *err = readBytes(s.errPath);
  unlink(s.errPath.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

std::string faultLibrary() { return std::string("LD_PRELOAD=") + PF_REPLACE_FAULT; }

// The files of the working folder whose names mark a new file of a replacement.
std::vector<std::string> partials() {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().find(".pf-partial.") != std::string::npos) found.push_back(e.path().filename());
  return found;
}

unsigned modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Waits (up to 10 s) until a new file exists; its name, "" when none came.
std::string waitForPartial() {
  for (int i = 0; i < 1000; i++) {
    std::vector<std::string> p = partials();
    if (!p.empty()) return p[0];
    usleep(10000);
  }
  return "";
}

bool have(const char* command) { return system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0; }

std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

const std::vector<std::string> kColumns = {"columns", "msft.csv", "-o", "out.csv"};

struct Folder : TempDir {
  Folder() { writeBytes("msft.csv", readBytes(kMsft)); }
};

// ---- The new file while it is written, and the signals that end the run.

TEST(BoxfolioOutputs, TheNewFileIsTheWritersAloneWhileItIsWritten) {
  // A private target, and one not there yet under umask 000: the new file is 0600 all the
  // while, and ends with the target's mode (or 0666 less the umask).
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "a 0600 target" : "no target, umask 000");
    Folder dir;
    if (exists) {
      writeBytes("out.csv", "private\n");
      chmod("out.csv", 0600);
    }
    Started s = start(kColumns, {faultLibrary(), "PF_SLOW_PARTIAL=2"}, [] { umask(0); });
    std::string partial = waitForPartial();
    ASSERT_NE(partial, "") << "no new file seen";
    EXPECT_EQ(modeOf(partial), 0600u) << partial;
    std::string err;
    EXPECT_EQ(finish(s, &err), 0) << err;
    EXPECT_EQ(modeOf("out.csv"), exists ? 0600u : 0666u);
  }
}

TEST(BoxfolioOutputs, TheSignalsThatEndARunTakeItsNewFileAway) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    Folder dir;
    writeBytes("out.csv", "old\n");
    Started s = start(kColumns, {faultLibrary(), "PF_SLOW_PARTIAL=5"});
    ASSERT_NE(waitForPartial(), "") << "no new file seen";
    kill(s.pid, sig);
    std::string err;
    EXPECT_EQ(finish(s, &err), 128 + sig) << err;
    EXPECT_EQ(readBytes("out.csv"), "old\n");
    EXPECT_TRUE(partials().empty()) << partials()[0];
  }
}

// A target written in place has no old copy to fall back on: a signal that comes while its
// pieces go in waits until the last one is in, and the run then ends by it.
TEST(BoxfolioOutputs, ASignalWaitsUntilATargetWrittenInPlaceIsWhole) {
  Folder dir;
  writeBytes("dow.csv", readBytes(boxtest::kDow));
  const std::vector<std::string> args = {"columns", "dow.csv", "--boxes", "--box", "1", "-o", "out.csv"};
  const std::string want = boxfolio({"columns", "dow.csv", "--boxes", "--box", "1"}).out;
  ASSERT_GT(want.size(), size_t{4} << 16) << "too short to be written in pieces";
  writeBytes("out.csv", "old\n");
  ASSERT_EQ(link("out.csv", "second.csv"), 0);  // two links: written in place
  Started s = start(args, {faultLibrary(), "PF_SLOW_PWRITE=40"});
  // The first piece is in once the file no longer begins as the old one.
  for (int i = 0; i < 1000 && readBytes("out.csv").rfind("old\n", 0) == 0; i++) usleep(10000);
  kill(s.pid, SIGTERM);
  std::string err;
  EXPECT_EQ(finish(s, &err), 128 + SIGTERM) << err;
  EXPECT_TRUE(readBytes("out.csv") == want) << "the target is cut: " << readBytes("out.csv").size() << " bytes";
}

// ---- What the old file carried.

TEST(BoxfolioOutputs, AReplacedFileKeepsItsModeAttributesAndAcl) {
  Folder dir;
  writeBytes("out.csv", "old\n");
  chmod("out.csv", 0640);
  if (setxattr("out.csv", "user.origin", "download", 8, 0) != 0) GTEST_SKIP() << "no user attributes here";
  const bool acl = have("setfacl") && system("setfacl -m u:nobody:rw,g::r out.csv 2>/dev/null") == 0;
  const std::string aclBefore = acl ? capture("getfacl -c out.csv") : "";
  std::string err;
  Started s = start(kColumns, {});
  ASSERT_EQ(finish(s, &err), 0) << err;
  EXPECT_EQ(readBytes("out.csv"), boxfolio({"columns", "msft.csv"}).out);
  char value[64] = {};
  EXPECT_EQ(getxattr("out.csv", "user.origin", value, sizeof value), 8);
  EXPECT_STREQ(value, "download");
  if (acl) {
    EXPECT_EQ(capture("getfacl -c out.csv"), aclBefore);  // the named entry, group::r-- under mask rw-
  } else {
    EXPECT_EQ(modeOf("out.csv"), 0640u);
  }
}

// A new file in a folder with a default ACL gets the ACL any program's new file gets there
// (made with 0666), though it was made private while it was written.
TEST(BoxfolioOutputs, ANewFileTakesItsFoldersDefaultAcl) {
  if (!have("setfacl")) GTEST_SKIP() << "no setfacl (Debian's acl)";
  Folder dir;
  std::filesystem::create_directory("shared");
  if (system("setfacl -d -m u:nobody:rw,g::r,o::- shared 2>/dev/null") != 0) GTEST_SKIP() << "no ACLs here";
  ASSERT_EQ(system("touch shared/by-touch.csv"), 0);
  std::string err;
  ASSERT_EQ(finish(start({"columns", "msft.csv", "-o", "shared/out.csv"}, {}), &err), 0) << err;
  EXPECT_EQ(capture("getfacl -c shared/out.csv"), capture("getfacl -c shared/by-touch.csv"));
  EXPECT_EQ(modeOf("shared/out.csv"), modeOf("shared/by-touch.csv"));
}

TEST(BoxfolioOutputs, AFileOfTwoLinksAndADanglingLinkAreWrittenThrough) {
  Folder dir;
  const std::string want = boxfolio({"columns", "msft.csv"}).out;
  writeBytes("out.csv", "old\n");
  ASSERT_EQ(link("out.csv", "other-name.csv"), 0);
  std::string err;
  ASSERT_EQ(finish(start(kColumns, {}), &err), 0) << err;
  EXPECT_EQ(readBytes("other-name.csv"), want) << "the second link kept the old data";
  EXPECT_NE(err.find("written in place, not replaced: it has 2 links"), std::string::npos) << err;
  struct stat st;
  ASSERT_EQ(stat("out.csv", &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);

  // A symbolic link to a file not there yet: the file is made, the link stays.
  ASSERT_EQ(symlink("made/by-link.csv", "link.csv"), 0);
  std::filesystem::create_directory("made");
  ASSERT_EQ(finish(start({"columns", "msft.csv", "-o", "link.csv"}, {}), &err), 0) << err;
  ASSERT_EQ(lstat("link.csv", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  EXPECT_EQ(readBytes("made/by-link.csv"), want);
}

// A new RANDOM file takes its name only if no file holds it, by a link; a file system
// without links (FAT) gets it by a rename that replaces nothing, or, where there is none
// either, by a file made only if absent and written in place.
TEST(BoxfolioOutputs, ANewFileTakesItsNameOnAFileSystemWithoutLinks) {
  Folder dir;
  writeBytes("dow.csv", readBytes(boxtest::kDow));
  const std::vector<std::string> import = {"import", "dow.csv", "--ticker", "DJ", "--layout", "random"};
  ASSERT_EQ(boxfolio(import).status, 0);
  const std::string want = readBytes("DJ.DAT");
  for (const char* failing : {"link", "link,renameat2"}) {
    SCOPED_TRACE(failing);
    std::filesystem::remove("DJ.DAT");
    std::string err;
    EXPECT_EQ(finish(start(import, {faultLibrary(), std::string("PF_FAIL=") + failing}), &err), 0) << err;
    EXPECT_TRUE(readBytes("DJ.DAT") == want);
    EXPECT_TRUE(partials().empty());
    EXPECT_EQ(err.find("has no hard links") != std::string::npos, strchr(failing, ',') != nullptr) << err;
  }
}

// ---- Leftovers, and failures named for what they are.

TEST(BoxfolioOutputs, OnlyThisTargetsLeftoversOfThisUserAreRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a leftover to another user needs root";
  Folder dir;
  writeBytes("out.csv", "old\n");
  // A writer that is gone (no process 4000000), of this target: removed. One of another
  // target, and one of this target owned by another user: they stay.
  writeBytes(".out.csv.pf-partial.4000000", "mine");
  writeBytes(".thesis.pf-partial.4000000", "another target's");
  writeBytes(".out.csv.pf-partial.4000001", "another user's");
  ASSERT_EQ(chown(".out.csv.pf-partial.4000001", 65534, 65534), 0);
  std::string err;
  ASSERT_EQ(finish(start(kColumns, {}), &err), 0) << err;
  EXPECT_FALSE(fileExists(".out.csv.pf-partial.4000000"));
  EXPECT_EQ(readBytes(".thesis.pf-partial.4000000"), "another target's");
  EXPECT_EQ(readBytes(".out.csv.pf-partial.4000001"), "another user's");
}

int gGate[2];
void waitAtGate() {
  char c;
  if (read(gGate[0], &c, 1) != 1) _exit(126);
}

TEST(BoxfolioOutputs, ANewFileNameInTheWayIsNamedAndLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the planted file to another user needs root";
  Folder dir;
  writeBytes("out.csv", "old\n");
  ASSERT_EQ(pipe(gGate), 0);
  Started s = start(kColumns, {}, waitAtGate);
  const std::string planted = ".out.csv.pf-partial." + std::to_string(s.pid);
  writeBytes(planted, "planted");
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  ASSERT_EQ(write(gGate[1], "g", 1), 1);
  close(gGate[0]);
  close(gGate[1]);
  std::string err;
  EXPECT_EQ(finish(s, &err), 1);
  EXPECT_NE(err.find("file already exists"), std::string::npos) << err;
  EXPECT_EQ(err.find("device I/O error"), std::string::npos) << err;
  EXPECT_EQ(readBytes(planted), "planted");
  EXPECT_EQ(readBytes("out.csv"), "old\n");
}

TEST(BoxfolioOutputs, AnAttributeTheNewFileCannotTakeAbandonsIt) {
  // fchmod and fsetxattr failing: the new file is thrown away, the target stays with its
  // mode and bytes, and the message says why.
  for (const char* call : {"fchmod", "fsetxattr", "fchown"}) {
    SCOPED_TRACE(call);
    // The owner is given only where it is not the writer's: another user's file, for root.
    if (strcmp(call, "fchown") == 0 && geteuid() != 0) continue;
    Folder dir;
    writeBytes("out.csv", "old\n");
    chmod("out.csv", 0600);
    if (strcmp(call, "fchown") == 0) {
      ASSERT_EQ(chown("out.csv", 65534, 65534), 0);
    }
    if (setxattr("out.csv", "user.origin", "x", 1, 0) != 0) GTEST_SKIP() << "no user attributes here";
    std::string err;
    EXPECT_EQ(finish(start(kColumns, {faultLibrary(), std::string("PF_FAIL=") + call}), &err), 1);
    EXPECT_NE(err.find("could not take the old one's mode, owner or ACL"), std::string::npos) << err;
    EXPECT_EQ(readBytes("out.csv"), "old\n");
    EXPECT_EQ(modeOf("out.csv"), 0600u);
    EXPECT_TRUE(partials().empty());
  }
}

// ---- boxfolio's own: the input is never the output, names are literal, devices direct.

TEST(BoxfolioOutputs, AnOutputThatIsTheInputIsRefused) {
  Folder dir;
  const std::string csv = readBytes("msft.csv");
  std::filesystem::create_directory("sub");
  ASSERT_EQ(link("msft.csv", "hard.csv"), 0);
  ASSERT_EQ(symlink("msft.csv", "soft.csv"), 0);
  writeBytes("X.DAT", csv);  // a CSV under a price file's name
  const std::vector<std::vector<std::string>> cases = {
      {"columns", "msft.csv", "-o", "msft.csv"},       {"columns", "msft.csv", "-o", "hard.csv"},
      {"columns", "msft.csv", "-o", "sub/../msft.csv"}, {"columns", "msft.csv", "-o", "soft.csv"},
      {"text", "msft.csv", "-o", "./msft.csv"},         {"draw", "msft.csv", "-o", "msft.csv"},
      {"import", "X.DAT", "--ticker", "X"},          {"signals", "msft.csv", "-o", "hard.csv"},
      {"text", "msft.csv", "--scale", "chart", "-o", "msft.csv"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2] + " " + args[3]);
    boxrun::Run r = boxfolio(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("is the input"), std::string::npos) << r.err;
    EXPECT_EQ(readBytes("msft.csv"), csv);
    EXPECT_EQ(readBytes("X.DAT"), csv);
  }
  // A ticker's price file, found as chart finds it (any letter case).
  ASSERT_EQ(boxfolio({"import", "msft.csv", "--ticker", "MS"}).status, 0);
  const std::string prices = readBytes("MS.DAT");
  boxrun::Run r = boxfolio({"draw", "ms", "-o", "MS.DAT"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(readBytes("MS.DAT"), prices);
}

TEST(BoxfolioOutputs, NamesAreTakenAsTheyAre) {
  Folder dir;
  std::filesystem::create_directory("sub");
  for (const char* name : {"c:chart.csv", "sub\\chart2.csv"}) {
    SCOPED_TRACE(name);
    boxrun::Run r = boxfolio({"columns", "msft.csv", "-o", name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(name));
  }
  EXPECT_FALSE(fileExists("chart.csv"));
  EXPECT_FALSE(fileExists("sub/chart2.csv"));
  // An input as well: "C:MSFT.CSV" is no drive and no other spelling of msft.csv.
  boxrun::Run r = boxfolio({"columns", "C:MSFT.CSV"});
  EXPECT_EQ(r.status, 1);
}

TEST(BoxfolioOutputs, DevicesAndPipesAreWrittenDirectly) {
  Folder dir;
  const std::string want = boxfolio({"columns", "msft.csv"}).out;
  ASSERT_EQ(boxfolio({"columns", "msft.csv", "-o", "/dev/null"}).status, 0);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  boxrun::Run r = boxfolio({"columns", "msft.csv", "-o", "/dev/stdout"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, want);
  // A FIFO and a process substitution get the bytes as they are, with nothing beside them.
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  std::string got = capture("cat fifo & " + kProgram + " columns msft.csv -o fifo; wait");
  EXPECT_EQ(got, want);
  got = capture("bash -c '" + kProgram + " columns msft.csv -o >(cat); wait'");
  EXPECT_EQ(got, want);
  EXPECT_TRUE(partials().empty());
}

TEST(BoxfolioOutputs, NamesInMessagesCarryNoControlBytes) {
  Folder dir;
  const std::string esc = "\x1b[2J";
  writeBytes("e" + esc + ".csv", "Date,Close\n2001-01-02,10\n2001-01-03,10\n");  // no price change
  writeBytes("t" + esc + ".csv", readBytes("msft.csv"));
  const std::vector<std::vector<std::string>> cases = {
      {"columns", "no" + esc + "ne.csv"},                         // an input not there
      {"draw", "e" + esc + ".csv", "-o", "x.png"},                // no price changes
      {"columns", "e" + esc + ".csv", "--from", "2020-01-01"},    // no trading days
      {"columns", "msft.csv", "-o", "no" + esc + "where/x.csv"},  // an output that cannot be written
      {"text", "t" + esc + ".csv", "--width", "100"},             // the name in the text chart's title
      {"columns", "TI" + esc + "CK"},                             // a ticker with no price file
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    boxrun::Run r = boxfolio(args);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE((r.err + r.out).find("\\x1B[2J"), std::string::npos) << "the name is not shown escaped: " << r.err;
  }
}

}  // namespace
