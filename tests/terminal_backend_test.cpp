// The terminal backend itself, run for real in a child process on a pseudo-terminal: this
// test plays the terminal (it answers the start-up queries and types keys) and the child
// runs the platform calls the programs make.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"
#include "support/tempdir.h"

namespace {

int64_t nowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Typing {
  int afterMs;         // after the device attributes were first answered
  std::string bytes;
  int rows = 0, cols = 0;  // instead of typing: the terminal takes this size (SIGWINCH)
};

struct PtyRun {
  int status = -1;     // the child's exit status (-1: it did not end in time)
  std::string output;  // everything it wrote to the terminal
};

// Whether the device attributes queries wrapped in tmux's passthrough string (ESC P tmux;
// ... with ESC doubled) are answered too, as by the terminal outside tmux when tmux lets them
// through; its answer comes back as a plain one.
bool gAnswerPassthrough = true;

// Runs `scenario` in a child on a new pseudo-terminal of 25 x 80 with TERM=`term` (its exit
// status is the scenario's result), answers every device attributes query (and
// synchronized output when `sync`) unless `mute`, types `typing`, and collects the output
// until the child ends.
PtyRun runOnPty(int (*scenario)(), const std::vector<Typing>& typing, bool sync = false, bool mute = false,
                const char* term = "xterm-256color") {
  PtyRun run;
  struct winsize ws;
  memset(&ws, 0, sizeof ws);
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (term != nullptr) setenv("TERM", term, 1);
    else unsetenv("TERM");
    unsetenv("TMUX");  // the pty is no tmux pane, whatever the tests run in
    unsetenv("STY");
    int rc = scenario();
    _exit(rc);
  }
  if (pid < 0) return run;
  int64_t deadline = nowMs() + 10000, answeredAt = -1;
  size_t next = 0, asked = 0, answered = 0;
  bool ended = false;
  while (!ended && nowMs() < deadline) {
    for (size_t at = run.output.find("\x1b[c"); at != std::string::npos; at = run.output.find("\x1b[c", at + 1))
      if ((at == 0 || run.output[at - 1] != 0x1b || gAnswerPassthrough) && ++asked > answered && !mute) {
        std::string reply;
        if (sync) reply += "\x1b[?2026;2$y";
        reply += "\x1b[?62;22c";
        ssize_t n = write(master, reply.data(), reply.size());
        (void)n;
        answered++;
        if (answeredAt < 0) answeredAt = nowMs();
      }
    asked = 0;
    while (answeredAt >= 0 && next < typing.size() && nowMs() - answeredAt >= typing[next].afterMs) {
      if (typing[next].rows > 0) {
        struct winsize size;
        memset(&size, 0, sizeof size);
        size.ws_row = static_cast<unsigned short>(typing[next].rows);
        size.ws_col = static_cast<unsigned short>(typing[next].cols);
        ioctl(master, TIOCSWINSZ, &size);
      } else {
        ssize_t n = write(master, typing[next].bytes.data(), typing[next].bytes.size());
        (void)n;
      }
      next++;
    }
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      char buf[65536];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) run.output.append(buf, static_cast<size_t>(n));
      else ended = true;  // EIO: the child closed its side
    }
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid = -1;
      ended = true;
    }
  }
  // The child may close the terminal a moment before it is gone.
  while (pid > 0) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid = -1;
    } else if (nowMs() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      pid = -1;
    } else {
      usleep(1000);
    }
  }
  close(master);
  return run;
}

int count(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

// ---- Scenarios (in the child) ----------------------------------------------------------------

int modesComeBack() {
  struct termios before, during, after;
  tcgetattr(STDIN_FILENO, &before);
  if (terminalStart("test") != 0) return 10;
  tcgetattr(STDIN_FILENO, &during);
  if (during.c_lflag & (ICANON | ECHO | ISIG)) return 11;
  if (during.c_iflag & (ICRNL | IXON)) return 12;
  terminalStop();
  terminalStop();  // twice is harmless
  tcgetattr(STDIN_FILENO, &after);
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag || after.c_oflag != before.c_oflag) return 13;
  return 0;
}

// An arrow key typed while the program works reaches it at a step boundary.
int boundaryTakesTheTrap() {
  if (terminalStart("test") != 0) return 10;
  armTrap(TRAP_UP);
  int64_t deadline = nowMs() + 5000;
  while (nowMs() < deadline) {
    Flow f = stepBoundary();
    if (f == FLOW_TRAP) {
      TrapKey key;
      bool got = takeTrapEvent(&key);
      terminalStop();
      return got && key == TRAP_UP ? 0 : 20;
    }
    if (f != FLOW_GO) return 21;
  }
  terminalStop();
  return 22;
}

// Keys typed during a timed wait stay in the buffer; the wait still lasts.
int sleepKeepsKeys() {
  if (terminalStart("test") != 0) return 10;
  int64_t start = nowMs();
  Flow f = waitSeconds(1);
  int64_t slept = nowMs() - start;
  terminalStop();
  if (f != FLOW_GO) return 30;
  if (slept < 990) return 31;
  if (gKeyboard.count != 3) return 32;
  Key a = takeKey(), b = takeKey(), up = takeKey();
  if (!sameKey(a, ordinaryKey('a')) || !sameKey(b, ordinaryKey('b'))) return 33;
  if (!sameKey(up, extendedKey(SCAN_UP))) return 34;
  return 0;
}

int breakEndsTheWait() {
  if (terminalStart("test") != 0) return 10;
  Flow f = waitForKey(false);
  terminalStop();
  return f == FLOW_QUIT ? 0 : 40;
}

// A lone Esc is a key after its short wait; an arrow after it is one key.
int escThenArrow() {
  if (terminalStart("test") != 0) return 10;
  Key keys[2];
  for (Key& k : keys) {
    if (waitForKey(false) != FLOW_GO) return 50;
    k = takeKey();
  }
  terminalStop();
  if (!sameKey(keys[0], ordinaryKey(KEY_ESC))) return 51;
  if (!sameKey(keys[1], extendedKey(SCAN_LEFT))) return 52;
  return 0;
}

// A loop that prints a line at every step: frames go out now and then, not per print.
int printingLoop() {
  if (terminalStart("test") != 0) return 10;
  for (int i = 0; i < 1000000; i++) {
    char line[32];
    snprintf(line, sizeof line, "record %d", i);
    consolePrint(line);
    consoleLineEnd();
    if (stepBoundary() != FLOW_GO) return 60;
  }
  waitSeconds(0);
  terminalStop();
  return 0;
}

// A terminal that cannot run the program: refused before anything is drawn.
int refused() {
  struct termios before, after;
  tcgetattr(STDIN_FILENO, &before);
  int rc = terminalStart("test");
  tcgetattr(STDIN_FILENO, &after);
  if (rc != 2) return 70;
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag) return 71;
  return 0;
}

// Keys typed while the terminal is too small wait until it shows the program again: the
// size goes to 20 x 70 at 100 ms, "ab" comes at 200 ms, the size is back at 600 ms.
int keysWaitWhileTooSmall() {
  if (terminalStart("test") != 0) return 10;
  int64_t start = nowMs();
  while (nowMs() - start < 450) {
    gPlatform->pump(20);
    if (gKeyboard.count > 0) return 80;  // acted on blind
  }
  if (waitForKey(false) != FLOW_GO) return 81;
  int64_t took = nowMs() - start;
  Key a = takeKey();
  if (waitForKey(false) != FLOW_GO) return 82;
  Key b = takeKey();
  terminalStop();
  if (took < 100) return 83;
  return sameKey(a, ordinaryKey('a')) && sameKey(b, ordinaryKey('b')) ? 0 : 84;
}

// Ctrl+C still ends the program while the notice shows.
int breakWhileTooSmall() {
  if (terminalStart("test") != 0) return 10;
  Flow f = waitForKey(false);
  terminalStop();
  return f == FLOW_QUIT && gKeyboard.count == 0 ? 0 : 90;
}

// Before a file operation that can block (an open, a file's first read or write, a close)
// what changed on the console is sent, each change in a frame of its own; an unchanged
// screen sends nothing, and later reads of an open file leave the screen to the step
// boundaries' frames.
const char* const kFileWords[] = {"ready", "opening", "reading", "closing", "record", "window", "again"};

int framesAroundFiles() {
  if (terminalStart("test") != 0) return 10;
  consolePrint("ready");
  waitSeconds(0);
  // Nothing changes on screen: these send nothing.
  const uint8_t* data;
  int len;
  uint8_t record[RECORD_LEN] = {};
  if (fileOpenOutput(1, "f.txt") != 0 || fileWriteText(1, "abc\r\n", 5) != 0 || fileClose(1) != 0) return 70;
  if (fileOpenInput(1, "f.txt") != 0 || fileInputSpan(1, &data, &len) != 0 || len != 5 || fileClose(1) != 0) return 71;
  // Each change goes out before the operation that follows it.
  consolePrint(" opening");
  if (fileOpenInput(1, "f.txt") != 0) return 72;
  consolePrint(" reading");
  if (fileInputSpan(1, &data, &len) != 0) return 73;
  consolePrint(" closing");
  if (fileClose(1) != 0) return 74;
  consolePrint(" record");
  if (fileOpenRecord(2, "r.dat") != 0) return 75;
  consolePrint(" window");
  if (fileWriteRecord(2, 1, record) != 0) return 76;
  consolePrint(" again");
  if (fileReadRecord(2, 5000, record) != 0) return 77;  // another window: not the first transfer
  consolePrint(" end");
  if (fileClose(2) != 0) return 78;
  waitSeconds(0);
  terminalStop();
  return 0;
}

// Inside tmux (TMUX set): starts, and ends at once.
int insideTmux() {
  setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
  if (terminalStart("test") != 0) return 10;
  terminalStop();
  return 0;
}

// ---- Tests --------------------------------------------------------------------------------

TEST(TermBackend, ModesAreSetAndPutBack) {
  PtyRun run = runOnPty(modesComeBack, {});
  EXPECT_EQ(run.status, 0);
  // The alternate screen, autowrap off and the cursor hidden while it runs; all back after.
  size_t in = run.output.find("\x1b[?1049h"), out = run.output.rfind("\x1b[?1049l");
  ASSERT_NE(in, std::string::npos);
  ASSERT_NE(out, std::string::npos);
  EXPECT_LT(in, out);
  EXPECT_NE(run.output.find("\x1b[?7l"), std::string::npos);
  EXPECT_NE(run.output.find("\x1b[?7h", in), std::string::npos);
  EXPECT_NE(run.output.find("\x1b[?25h", in), std::string::npos);
  EXPECT_EQ(count(run.output, "\x1b[?1049l"), 1) << "stopped once, whatever the number of calls";
  // First the device attributes alone, before the alternate screen; then the queries in
  // one batch, the device attributes last.
  EXPECT_EQ(run.output.find("\x1b[c"), 0u);
  size_t da1 = run.output.rfind("\x1b[c"), sync = run.output.find("\x1b[?2026$p");
  ASSERT_NE(da1, std::string::npos);
  ASSERT_NE(sync, std::string::npos);
  EXPECT_LT(sync, da1);
}

TEST(TermBackend, InsideTmuxTheOuterTerminalIsAskedThroughThePassthrough) {
  const std::string wrapped = "\x1bPtmux;";
  for (bool letThrough : {true, false}) {
    gAnswerPassthrough = letThrough;
    PtyRun run = runOnPty(insideTmux, {});
    gAnswerPassthrough = true;
    EXPECT_EQ(run.status, 0) << letThrough;
    // Asked once tmux's own answers are in: after its second device attributes query.
    size_t probe = run.output.find(wrapped);
    ASSERT_NE(probe, std::string::npos) << letThrough;
    EXPECT_EQ(run.output.rfind("\x1b[c", probe), run.output.find("\x1b[c", 3)) << letThrough;
    size_t end = probe + wrapped.size();  // the ESC \\ whose ESC is not a doubled one
    while (end + 1 < run.output.size() && !(run.output[end] == 0x1b && run.output[end + 1] == '\\'))
      end += run.output[end] == 0x1b ? 2 : 1;
    ASSERT_LT(end + 1, run.output.size());
    std::string inside = run.output.substr(probe + wrapped.size(), end - probe - wrapped.size());
    EXPECT_NE(inside.find("\x1b\x1b_Gi=31,"), std::string::npos) << "the kitty query";
    EXPECT_EQ(inside.substr(inside.size() - 4), "\x1b\x1b[c") << "the device attributes last";
    // The outer terminal answered: focus reporting on while the program runs, off at the end.
    EXPECT_EQ(count(run.output, "\x1b[?1004h"), letThrough ? 1 : 0) << letThrough;
    EXPECT_EQ(count(run.output, "\x1b[?1004l"), letThrough ? 1 : 0) << letThrough;
  }
  // Outside tmux nothing is wrapped.
  PtyRun plain = runOnPty(modesComeBack, {});
  EXPECT_EQ(plain.output.find(wrapped), std::string::npos);
  EXPECT_EQ(plain.output.find("\x1b[?1004"), std::string::npos);
}

TEST(TermBackend, TerminalsThatCannotRunItAreRefusedUntouched) {
  // TERM=dumb, unset or empty: no escape sequence at all, one line saying why.
  for (const char* term : {"dumb", static_cast<const char*>(nullptr), ""}) {
    PtyRun run = runOnPty(refused, {}, false, false, term);
    std::string name = term ? term : "unset";
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << name;
    EXPECT_NE(run.output.find("(TERM=" + name + ") cannot show the program"), std::string::npos) << run.output;
    EXPECT_EQ(count(run.output, "\n"), 1) << run.output;
  }
  // A terminal that answers nothing: the device attributes query, then the message.
  PtyRun run = runOnPty(refused, {}, false, true, "vt52ish");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.rfind('\x1b'), 0u) << run.output;
  EXPECT_NE(run.output.find("does not answer"), std::string::npos) << run.output;
  // The TERM of the message comes from the environment: its control bytes are written out,
  // and a long one is cut, so it cannot drive the terminal.
  PtyRun hostile = runOnPty(refused, {}, false, true, "x\x1b]0;owned\x07\x1b[?1049h");
  EXPECT_EQ(hostile.output.rfind('\x1b'), 0u) << hostile.output;
  EXPECT_NE(hostile.output.find("(TERM=x\\x1B]0;owned\\x07\\x1B[?1049h) does not answer"), std::string::npos)
      << hostile.output;
  PtyRun longTerm = runOnPty(refused, {}, false, true, std::string(1000, 'v').c_str());
  EXPECT_NE(longTerm.output.find(std::string(240, 'v') + "...) does not answer"), std::string::npos) << longTerm.output;
}

TEST(TermBackend, KeysWaitWhileTheTerminalIsTooSmall) {
  PtyRun run = runOnPty(keysWaitWhileTooSmall, {{100, "", 20, 70}, {200, "ab"}, {600, "", 25, 80}});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("too small"), std::string::npos);
  PtyRun brk = runOnPty(breakWhileTooSmall, {{100, "", 20, 70}, {200, "x\x03"}});
  EXPECT_EQ(brk.status, 0);
}

TEST(TermBackend, ArrowKeyReachesAStepBoundary) {
  PtyRun run = runOnPty(boundaryTakesTheTrap, {{50, "\x1b[A"}});
  EXPECT_EQ(run.status, 0);
}

TEST(TermBackend, KeysTypedDuringAWaitStayQueued) {
  PtyRun run = runOnPty(sleepKeepsKeys, {{100, "a"}, {200, "b"}, {300, "\x1bOA"}});
  EXPECT_EQ(run.status, 0);
}

TEST(TermBackend, CtrlCIsCtrlBreak) {
  PtyRun run = runOnPty(breakEndsTheWait, {{50, "\x03"}});
  EXPECT_EQ(run.status, 0);
}

TEST(TermBackend, LoneEscThenAnArrow) {
  PtyRun run = runOnPty(escThenArrow, {{50, "\x1b"}, {300, "\x1b[D"}});
  EXPECT_EQ(run.status, 0);
}

TEST(TermBackend, LongLoopsSendFewFrames) {
  int64_t start = nowMs();
  PtyRun run = runOnPty(printingLoop, {}, true);
  int64_t took = nowMs() - start;
  ASSERT_EQ(run.status, 0);
  int frames = count(run.output, "\x1b[?2026h");
  EXPECT_GE(frames, 1);
  // About 60 a second at most (one every 16 ms), whatever the speed of the machine, and
  // nothing like one a print.
  EXPECT_LE(frames, took / 16 + 3) << took << " ms";
  EXPECT_LT(frames, 2000);
  // Each frame is closed; the restore at the end closes one more, in case.
  EXPECT_EQ(count(run.output, "\x1b[?2026l"), frames + 1);
}

}  // namespace

TEST(TermBackend, WhatChangedIsSentBeforeFileOperationsAndNothingElse) {
  TempDir dir;
  PtyRun run = runOnPty(framesAroundFiles, {}, true);
  ASSERT_EQ(run.status, 0);
  // The frames after the first (the screen cleared at the start), each from its start.
  std::vector<std::string> frames;
  const std::string open = "\x1b[?2026h";
  for (size_t at = run.output.find(open); at != std::string::npos;) {
    size_t next = run.output.find(open, at + 1);
    frames.push_back(run.output.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  ASSERT_EQ(frames.size(), 1 + std::size(kFileWords)) << run.output;
  for (size_t i = 0; i < std::size(kFileWords); i++) {
    const std::string& frame = frames[i + 1];
    EXPECT_NE(frame.find(kFileWords[i]), std::string::npos) << i << ": " << frame;
    if (i + 1 < std::size(kFileWords)) {
      EXPECT_EQ(frame.find(kFileWords[i + 1]), std::string::npos) << i;
    }
  }
  // The read of the second window sent nothing: "again" and "end" went out together at the close.
  EXPECT_NE(frames.back().find("end"), std::string::npos);
}
