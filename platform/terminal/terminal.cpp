// The real terminal backend: runs the programs in a Linux terminal.
//
// Setting: the environment variable BOXFOLIO_GRAPHICS (or its old name PFCHART_GRAPHICS,
// read when the new one is unset) chooses how the canvas is shown, for terminals that
// misreport what they can do:
//   kitty      the kitty graphics protocol (pixel-exact)
//   sixel      sixel graphics (pixel-exact)
//   braille    Unicode braille, one dot a pixel on a terminal of 320 x 50 cells or more
//   halfblock  half blocks, two dots a cell (for fonts without braille)
//   auto       (or unset) kitty when the terminal answers its query, sixel when the device
//              attributes list sixel, half blocks on the Linux console, braille elsewhere.
// Inside tmux (TMUX set, or TERM=tmux*) the terminal asked is the one tmux runs in, through
// tmux's passthrough (ESC P tmux; ..., which tmux lets through with its allow-passthrough
// option on): with its answer the images go to it the same way, and the pane's focus is
// reported so that the canvas is drawn again when the pane shows again (tmux paints its
// cells over the image when another window was shown); without an answer, braille.
// A setting the terminal shows it cannot do (kitty without an answer to the kitty query,
// sixel in a terminal that refuses it, braille on the Linux console) gives way to the
// automatic choice, and the program says so on stderr when it ends.
//
// Terminals it refuses, with a message and status 2 before anything is drawn: TERM unset,
// empty or "dumb", and a terminal that does not answer the device attributes query (every
// terminal with cursor movement and colours does).
//
// What it does: raw mode with termios, the alternate screen, autowrap off, the cursor shown
// only while a prompt waits. The 80 x 25 console sits at the terminal's top-left; frames are
// built by the presenter (term_present.h) and written in one write each. Input is read at
// step boundaries and during waits and decoded by term_keys.h. The terminal is put back on
// every way out: terminalStop (normal end, Ctrl+Break), exit(), SIGTERM, SIGHUP, SIGINT,
// SIGQUIT and the crashing signals (async-signal-safe calls only, then the signal goes on to
// its earlier handler); a text file being written is dropped first, so its target stays as
// it was. Ctrl+Z suspends the program; on resuming the screen is redrawn. SIGWINCH reaches
// the main loop through a self-pipe. A signal the program was started with ignored (as by
// nohup or `trap '' TERM`) stays ignored, as shells leave it: SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, and SIGTSTP, in which case Ctrl+Z does nothing.
#include "platform/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/terminal/term_keys.h"
#include "platform/terminal/term_present.h"

namespace {

constexpr int PROBE_MS = 100;            // the longest the start-up queries may take
constexpr int FIRST_ANSWER_MS = 1500;    // the longest the first device attributes may take
constexpr int HELD_MAX = 256;            // keys held while the terminal is too small
constexpr int REPLY_WINDOW_MS = 3000;    // terminal strings are taken as answers this long
constexpr int FRAME_INTERVAL_MS = 16;    // frames inside long loops: about 60 a second
constexpr int RESTORE_MAX = 256;

struct TerminalState {
  bool active;                // raw mode and the alternate screen are in force
  bool gone;                  // the terminal hung up: no more input will come
  bool kittyKeyboardPushed;   // the kitty keyboard protocol is switched on (to pop at the end)
  struct termios saved;       // the terminal's modes as found
  struct termios raw;
  int wakeFds[2];             // the self-pipe of the signal handlers
  int64_t startMs;
  int64_t lastFrameMs;
  int da1Asked;               // device attributes queries sent (their answers end each batch)
  const char* program;
  const char* settingName;    // the environment variable that forced a canvas mode
  char badSetting[96];        // its value, escaped, when it names no mode ("" when it does)
  bool canvasShown;           // the canvas was on screen at least once
  // Inside tmux: the queries sent through its passthrough to the terminal it runs in, and
  // what that terminal answered (every answer after them is its).
  bool outerAsked;
  TermCaps outer;
  bool focusReported;         // focus reporting is on (inside tmux, with the passthrough)
  // Keys typed while the terminal was too small to show the program, in order; they reach
  // the keyboard once it shows again.
  Key held[HELD_MAX];
  int heldCount;
  // Window mode (terminalStartWindow): the program draws its own screen and takes the events.
  bool window;
};

TerminalState gTerm = {false, false, false, {}, {}, {-1, -1}, 0, 0, 0, "", nullptr, {}, false, false, {}, false, {}, 0, false};

// The events of window mode not yet taken by terminalWindowWait. A resize is kept once.
constexpr int WINDOW_EVENTS_MAX = 4096;
TermEvent gWindowEvents[WINDOW_EVENTS_MAX];
int gWindowEventCount = 0;

void windowEvent(TermEventKind kind, const TermEvent* from = nullptr) {
  if (kind == TERM_RESIZE)
    for (int i = 0; i < gWindowEventCount; i++)
      if (gWindowEvents[i].kind == TERM_RESIZE) return;
  if (gWindowEventCount >= WINDOW_EVENTS_MAX) return;
  TermEvent& e = gWindowEvents[gWindowEventCount++];
  if (from) e = *from;
  else e = TermEvent{};
  e.kind = kind;
}

Presenter gPresenter;
KeyDecoder gDecoder;
char gFrame[8 << 20];
uint8_t gScratch[4 << 20];

// What puts the terminal back, ready for the signal handlers: two buffers, the one in
// use named by an index that changes in one store.
char gRestore[2][RESTORE_MAX];
size_t gRestoreLen[2];
volatile sig_atomic_t gRestoreIndex = 0;
volatile sig_atomic_t gRestoreArmed = 0;

const int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int FATAL_COUNT = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction gOldFatal[FATAL_COUNT];

int64_t nowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes everything (async-signal-safe: used by the handlers too). Gives up on errors
// other than interruptions.
void writeAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n > 0) {
      data += n;
      len -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

void writeStr(const char* text) { writeAll(STDOUT_FILENO, text, strlen(text)); }

// Sequences for the terminal tmux runs in: `plain` wrapped in tmux's passthrough string
// (ESC P tmux; ... ST, every ESC inside doubled), into `storage`, NUL-terminated.
const char* forOuter(const char* plain, char* storage, size_t capacity) {
  TermOut out;
  outInit(&out, storage, capacity - 1);
  outStr(&out, plain);
  outWrapPassthrough(&out, 0);
  storage[out.overflow ? 0 : out.len] = 0;
  return storage;
}

void writeOuter(const char* plain) {
  char wrapped[256];
  writeStr(forOuter(plain, wrapped, sizeof wrapped));
}

// What a terminal is asked about its pixels: the cell size, the text area, the largest
// sixel image (XTSMGRAPHICS). The terminal tmux runs in is not asked for its text area,
// which is its whole window, not the pane.
const char kSizeQueries[] = "\x1b[16t\x1b[14t\x1b[?2;1;0S";
const char kOuterSizeQueries[] = "\x1b[16t\x1b[?2;1;0S";
const char kKittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
const char kKittyDeleteAll[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
const char kSixelDisplayModeOff[] = "\x1b[?80l";

void buildRestore() {
  int next = 1 - gRestoreIndex;
  char* b = gRestore[next];
  b[0] = 0;
  // CAN and ST end whatever sequence or string a cut-off frame left open.
  strcat(b, "\x18\x1b\\");
  if (gPresenter.caps.sync) strcat(b, "\x1b[?2026l");
  if (gTerm.kittyKeyboardPushed) strcat(b, "\x1b[<u");
  if (gPresenter.caps.passthrough) strcat(b, "\x1b[?1004l");
  if (gTerm.window) strcat(b, "\x1b[?1006l\x1b[?1000l");
  if (gPresenter.caps.passthrough) {
    // Inside tmux the images are the outer terminal's: they are taken down there.
    char wrapped[64];
    if (gPresenter.caps.kittyGraphics) strcat(b, forOuter(kKittyDeleteAll, wrapped, sizeof wrapped));
    if (gPresenter.caps.sixel) strcat(b, forOuter(kSixelDisplayModeOff, wrapped, sizeof wrapped));
  } else {
    if (gPresenter.caps.kittyGraphics || gPresenter.forced == GFX_KITTY) strcat(b, kKittyDeleteAll);
    if (gPresenter.caps.sixel || gPresenter.forced == GFX_SIXEL) strcat(b, kSixelDisplayModeOff);
  }
  strcat(b, "\x1b[0m\x1b[?7h\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l");
  gRestoreLen[next] = strlen(b);
  gRestoreIndex = next;
}

// Puts the terminal back; async-signal-safe.
void restoreNow() {
  if (!gRestoreArmed) return;
  gRestoreArmed = 0;
  int i = gRestoreIndex;
  writeAll(STDOUT_FILENO, gRestore[i], gRestoreLen[i]);
  tcsetattr(STDIN_FILENO, TCSANOW, &gTerm.saved);
}

void onFatalSignal(int sig) {
  fileAbandonFromSignal();
  restoreNow();
  for (int i = 0; i < FATAL_COUNT; i++)
    if (kFatalSignals[i] == sig) sigaction(sig, &gOldFatal[i], nullptr);
  // Raised again, the signal reaches its earlier handler (or its default action) once this
  // one returns; a fault that returns here happens again and goes there too.
  raise(sig);
}

void onWakeSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  ssize_t n = write(gTerm.wakeFds[1], &b, 1);
  (void)n;
  errno = saved;
}

void installHandler(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, old);
}

void readWindowSize() {
  struct winsize ws;
  memset(&ws, 0, sizeof ws);
  int rows = 25, cols = 80;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      gPresenter.caps.cellW = ws.ws_xpixel / ws.ws_col;
      gPresenter.caps.cellH = ws.ws_ypixel / ws.ws_row;
    }
  }
  presenterResize(&gPresenter, rows, cols);
  // Inside tmux the pty's pixel size is tmux's guess; the outer terminal's own answer counts.
  capsTakeOuter(&gPresenter.caps, gTerm.outer);
}

// The modes the programs run in; sent at start and again after a suspension.
void enterModes() {
  tcsetattr(STDIN_FILENO, TCSANOW, &gTerm.raw);
  writeStr("\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J");
  if (gTerm.kittyKeyboardPushed) writeStr("\x1b[>1u");
  if (gPresenter.caps.passthrough) writeStr("\x1b[?1004h");
  if (gTerm.window) writeStr("\x1b[?1000h\x1b[?1006h");  // button presses and the wheel, in SGR form
  gRestoreArmed = 1;
  gPresenter.cursorOn = false;
  presenterInvalidate(&gPresenter);
}

// Whether the program was started with the signal ignored.
bool inheritedIgnored(int sig) {
  struct sigaction now;
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// The signals that end the program that may come ignored from the parent; the crashing
// signals are always caught, since ignoring them means nothing.
bool mayStayIgnored(int sig) { return sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT; }

bool gTstpIgnored = false;  // Ctrl+Z does nothing: no one would continue the program

void suspendProgram() {
  if (gTstpIgnored) return;
  restoreNow();
  struct sigaction old;
  installHandler(SIGTSTP, SIG_DFL, &old);
  kill(0, SIGTSTP);  // the whole job stops, as a shell expects
  // Running again.
  installHandler(SIGTSTP, onWakeSignal, nullptr);
  enterModes();
  readWindowSize();
}

void takeReply(const TermEvent& e) {
  if (gTerm.outerAsked) {
    // An answer of the terminal tmux runs in, through the passthrough.
    if (!capsTakeReply(&gTerm.outer, e.text, e.len) || !capsTakeOuter(&gPresenter.caps, gTerm.outer)) return;
    // The pane's focus reported (when tmux's focus-events option is on): its return redraws.
    if (gTerm.active && !gTerm.focusReported) writeStr("\x1b[?1004h");
    gTerm.focusReported = true;
  } else if (!capsTakeReply(&gPresenter.caps, e.text, e.len)) {
    return;
  }
  if (gPresenter.caps.kittyKeyboard && !gTerm.kittyKeyboardPushed && gTerm.active) {
    writeStr("\x1b[>1u");  // Esc without a timeout, Ctrl+C and friends unambiguous
    gTerm.kittyKeyboardPushed = true;
  }
  buildRestore();
  presenterInvalidate(&gPresenter);
  if (gTerm.window) windowEvent(TERM_RESIZE);
}

bool tooSmall() { return !gTerm.window && (gPresenter.rows < CONSOLE_ROWS || gPresenter.cols < CONSOLE_COLS); }

// Hands decoded events on. Returns true when a key or Ctrl+Break was among them. While the
// terminal is too small (the notice shows) keys are held, not acted on blind; Ctrl+Break
// still goes through.
bool dispatch(const TermEvent* events, int n) {
  bool keys = false;
  for (int i = 0; i < n; i++) {
    if (gTerm.window) {
      switch (events[i].kind) {
        case TERM_KEY: case TERM_BREAK: case TERM_MOUSE: windowEvent(events[i].kind, &events[i]); keys = true; break;
        case TERM_SUSPEND: suspendProgram(); windowEvent(TERM_RESIZE); keys = true; break;
        case TERM_REPLY: takeReply(events[i]); break;
        case TERM_FOCUS_IN: case TERM_RESIZE: windowEvent(TERM_RESIZE); keys = true; break;
      }
      continue;
    }
    switch (events[i].kind) {
      case TERM_KEY:
        if (tooSmall() || gTerm.heldCount > 0) {
          if (gTerm.heldCount < HELD_MAX) gTerm.held[gTerm.heldCount++] = events[i].key;
        } else {
          keyboardPress(events[i].key);
          keys = true;
        }
        break;
      case TERM_BREAK: keyboardBreak(); keys = true; break;
      case TERM_SUSPEND: suspendProgram(); break;
      case TERM_REPLY: takeReply(events[i]); break;
      case TERM_FOCUS_IN:
        // Inside tmux: the pane shows again after another window or a redraw of tmux's,
        // which may have painted over the image or left another one on the screen.
        presenterInvalidate(&gPresenter);
        keys = true;
        break;
      case TERM_MOUSE: case TERM_RESIZE: break;  // never asked for outside window mode
    }
  }
  return keys;
}

void takeWakeups(bool* something) {
  unsigned char sigs[64];
  ssize_t n;
  while ((n = read(gTerm.wakeFds[0], sigs, sizeof sigs)) > 0) {
    for (ssize_t i = 0; i < n; i++) {
      *something = true;
      if (gTerm.window && (sigs[i] == SIGWINCH || sigs[i] == SIGCONT)) windowEvent(TERM_RESIZE);
      if (sigs[i] == SIGWINCH) {
        readWindowSize();
        // The cell size, the text area and the largest sixel image may have changed too.
        if (gTerm.outerAsked) writeOuter(kOuterSizeQueries);
        else if (!gPresenter.caps.linuxConsole) writeStr(kSizeQueries);
      } else if (sigs[i] == SIGTSTP) {
        suspendProgram();
      } else if (sigs[i] == SIGCONT && gTerm.active) {
        enterModes();  // stopped and continued from outside: the modes may be lost
        readWindowSize();
      }
    }
  }
}

// Waits up to timeoutMs for input or a signal and takes what came. True when a key, a
// Ctrl+Break or a signal arrived.
bool pollOnce(int timeoutMs) {
  // Once the terminal is gone its hang-up would wake every poll at once: it is left out.
  struct pollfd fds[2] = {{gTerm.gone ? -1 : STDIN_FILENO, POLLIN, 0}, {gTerm.wakeFds[0], POLLIN, 0}};
  int r = poll(fds, 2, timeoutMs);
  if (r <= 0) return false;
  bool something = false;
  if (fds[1].revents & POLLIN) takeWakeups(&something);
  if (gTerm.gone) return something;
  if (fds[0].revents & POLLIN) {
    uint8_t buf[4096];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      static TermEvent events[sizeof buf + 1];
      int count = keyDecode(&gDecoder, buf, static_cast<int>(n), nowMs(), events, static_cast<int>(sizeof buf + 1));
      if (dispatch(events, count)) something = true;
      return something;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) fds[0].revents |= POLLHUP;
  }
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // The terminal is gone: the program ends as after Ctrl+Break, and a text file being
    // written is dropped as after SIGHUP (its target stays as it was).
    fileAbandonFromSignal();
    gTerm.gone = true;
    if (gTerm.window) windowEvent(TERM_BREAK);
    else keyboardBreak();
    something = true;
  }
  return something;
}

bool takeIdle() {
  TermEvent events[2];
  int n = keyDecodeIdle(&gDecoder, nowMs(), events, 2);
  return dispatch(events, n);
}

void present();

void pump(int waitMs) {
  if (!gTerm.active) return;
  if (gTerm.heldCount > 0 && !tooSmall()) {
    // The program shows again: first the frame, then the keys typed meanwhile.
    present();
    for (int i = 0; i < gTerm.heldCount; i++) keyboardPress(gTerm.held[i]);
    gTerm.heldCount = 0;
    return;
  }
  int64_t deadline = nowMs() + (waitMs > 0 ? waitMs : 0);
  // Once the last device attributes are in, every answer is; a terminal that never sends
  // them gets a few seconds. After that ESC P, ESC ] and ESC _ are Alt keys again.
  if (gDecoder.acceptStrings &&
      ((gPresenter.caps.da1Count >= gTerm.da1Asked && (!gTerm.outerAsked || gTerm.outer.da1Seen)) ||
       nowMs() - gTerm.startMs > REPLY_WINDOW_MS))
    gDecoder.acceptStrings = false;
  for (;;) {
    if (takeIdle()) return;
    int64_t t = nowMs();
    int64_t left = deadline - t;
    int timeout = left > 0 ? static_cast<int>(left) : 0;
    int esc = keyDecodeWaitMs(&gDecoder, t);
    if (esc >= 0 && esc < timeout) timeout = esc;
    if (pollOnce(timeout)) return;
    if (nowMs() >= deadline) {
      takeIdle();
      return;
    }
  }
}

void present() {
  if (!gTerm.active || gTerm.window) return;
  TermOut out;
  outInit(&out, gFrame, sizeof gFrame);
  presenterFrame(&gPresenter, gConsole, gCanvas, &out);
  if (gPresenter.shown == SHOWN_CANVAS) gTerm.canvasShown = true;
  if (out.overflow) {
    presenterInvalidate(&gPresenter);
  } else if (out.len > 0 && !gTerm.gone) {
    writeAll(STDOUT_FILENO, out.data, out.len);
  }
  gTerm.lastFrameMs = nowMs();
}

// Input is looked at every 256th boundary: often enough that an arrow press interrupts a
// drawing at once, rarely enough to cost nothing.
void boundary() {
  gBoundaryCountdown = 256;
  pump(0);
  if (nowMs() - gTerm.lastFrameMs >= FRAME_INTERVAL_MS) present();
}

void sleepMs(int ms) {
  present();
  int64_t deadline = nowMs() + ms;
  for (;;) {
    int64_t left = deadline - nowMs();
    if (left <= 0 || gKeyboard.breakPressed) return;
    pump(static_cast<int>(left));
    present();
  }
}

void today(int* month, int* day, int* year) {
  time_t t = time(nullptr);
  struct tm tm;
  localtime_r(&t, &tm);
  *month = tm.tm_mon + 1;
  *day = tm.tm_mday;
  *year = tm.tm_year + 1900;
}

const PlatformOps kTerminalOps = {pump, present, boundary, sleepMs, today};

void atExitStop() { terminalStop(); }

// Waits until the terminal has answered every device attributes query sent, or the time is
// up. True when they are all in.
bool awaitAnswers(int64_t deadline) {
  while (gPresenter.caps.da1Count < gTerm.da1Asked) {
    int64_t left = deadline - nowMs();
    if (left <= 0 || gTerm.gone) return false;
    pollOnce(static_cast<int>(left));
  }
  return true;
}

// The capability queries, in one batch with the device attributes last: every terminal
// answers that one, so when its answer is in, all the others that will come are in too.
// tmux and screen take an APC string for a window title, and pass no kitty images on:
// inside them the kitty query is not sent (tmux's passthrough is asked by probeOuter). True
// when every answer is in.
bool probe(bool multiplexer) {
  if (!gPresenter.caps.linuxConsole) {
    char batch[256];
    snprintf(batch, sizeof batch,
             "%s"                  // kitty graphics
             "\x1b[?u"             // kitty keyboard protocol
             "\x1b[?2026$p"        // synchronized output
             "%s"                  // the cell, the text area, the largest sixel image
             "\x1b]4;255;?\x1b\\"  // palette entry 255: 256 colours
             // A 24-bit colour set and read back (DECRQSS): kept as given, or mapped.
             "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m",
             multiplexer ? "" : kKittyQuery, kSizeQueries);
    writeStr(batch);
  }
  writeStr("\x1b[c");
  gTerm.da1Asked++;
  return awaitAnswers(nowMs() + PROBE_MS);
}

// Inside tmux: the graphics queries again, wrapped in tmux's passthrough, device attributes
// last. tmux hands them to the terminal it runs in only when its allow-passthrough option is
// on, and hands that terminal's answers back as input (the device attributes too, which
// tmux's own, already in, cannot be confused with); with the option off nothing comes and
// the canvas stays in braille. An answer later than the wait still counts when it comes.
void probeOuter() {
  gTerm.outerAsked = true;
  char plain[128];
  snprintf(plain, sizeof plain, "%s%s\x1b[c", kKittyQuery, kOuterSizeQueries);  // device attributes last
  writeOuter(plain);
  int64_t deadline = nowMs() + PROBE_MS;
  while (!gTerm.outer.da1Seen && !gTerm.gone) {
    int64_t left = deadline - nowMs();
    if (left <= 0) break;
    pollOnce(static_cast<int>(left));
  }
}

}  // namespace

namespace {

int startTerminal(const char* program, bool window) {
  gTerm.window = window;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    fprintf(stderr, "%s: this program needs a terminal; its input and output must not be redirected.\n", program);
    return 2;
  }
  if (tcgetattr(STDIN_FILENO, &gTerm.saved) != 0) {
    fprintf(stderr, "%s: the terminal's settings cannot be read.\n", program);
    return 2;
  }
  if (pipe(gTerm.wakeFds) != 0) {
    fprintf(stderr, "%s: the program cannot start (no pipe for signals).\n", program);
    return 2;
  }
  for (int fd : gTerm.wakeFds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }

  const char* term = getenv("TERM");
  if (term == nullptr || term[0] == 0 || strcmp(term, "dumb") == 0) {
    fprintf(stderr, "%s: this terminal (TERM=%s) cannot show the program: it needs one with cursor movement and colours, such as xterm.\n",
            program, term == nullptr ? "unset" : term);
    return 2;
  }
  gTerm.program = program;
  presenterInit(&gPresenter, 25, 80, gScratch, sizeof gScratch);
  keyDecoderInit(&gDecoder);
  gDecoder.acceptStrings = true;
  const char* colorterm = getenv("COLORTERM");
  gPresenter.caps.linuxConsole = strcmp(term, "linux") == 0;
  gPresenter.caps.truecolor = (colorterm != nullptr && (strcmp(colorterm, "truecolor") == 0 ||
                                                        strcmp(colorterm, "24bit") == 0)) ||
                              strstr(term, "-direct") != nullptr;
  gPresenter.caps.colors256 = strstr(term, "256color") != nullptr;
  const char* boxfolioSetting = getenv("BOXFOLIO_GRAPHICS");
  gTerm.settingName = boxfolioSetting != nullptr && boxfolioSetting[0] ? "BOXFOLIO_GRAPHICS" : "PFCHART_GRAPHICS";
  const char* setting = graphicsVariable(boxfolioSetting, getenv("PFCHART_GRAPHICS"));
  gPresenter.forced = graphicsSetting(setting);
  gTerm.badSetting[0] = 0;
  // In window mode "cells" is a setting too: the program's own, for a grid of cells.
  if (setting && setting[0] && gPresenter.forced == GFX_AUTO && strcmp(setting, "auto") != 0 &&
      !(gTerm.window && strcmp(setting, "cells") == 0))
  {
    // From the environment: its bytes that are not plain text are written out.
    size_t at = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(setting); *c && at < 80; c++) {
      if (*c >= 0x20 && *c < 0x7F) gTerm.badSetting[at++] = static_cast<char>(*c);
      else at += static_cast<size_t>(snprintf(gTerm.badSetting + at, sizeof gTerm.badSetting - at, "\\x%02X", *c));
    }
    gTerm.badSetting[at] = 0;
  }

  gTerm.raw = gTerm.saved;
  gTerm.raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  gTerm.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  gTerm.raw.c_cflag |= CS8;
  gTerm.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  gTerm.raw.c_cc[VMIN] = 0;
  gTerm.raw.c_cc[VTIME] = 0;

  // The model is reset before anything is read: keys typed ahead of the answers (a paste, a
  // script) are kept for the program.
  consoleReset();
  keyboardReset();

  // Does anything answer? Only the device attributes query is sent, in raw mode so that the
  // answer is not echoed; without an answer the terminal is left as it was found.
  gTerm.startMs = nowMs();
  tcsetattr(STDIN_FILENO, TCSANOW, &gTerm.raw);
  writeStr("\x1b[c");
  gTerm.da1Asked = 1;
  // A terminal closed meanwhile is not refused: the program goes on to its first key, which
  // ends it as Ctrl+Break does when the window closes later.
  if (!awaitAnswers(gTerm.startMs + FIRST_ANSWER_MS) && !gTerm.gone) {
    tcsetattr(STDIN_FILENO, TCSANOW, &gTerm.saved);
    // TERM comes from the environment: its bytes that are not plain text are written out.
    char shown[256];
    size_t at = 0;
    const unsigned char* c = reinterpret_cast<const unsigned char*>(term);
    for (; *c && at < 240; c++) {
      if (*c >= 0x20 && *c < 0x7F) shown[at++] = static_cast<char>(*c);
      else at += static_cast<size_t>(snprintf(shown + at, sizeof shown - at, "\\x%02X", *c));
    }
    if (*c) at += static_cast<size_t>(snprintf(shown + at, sizeof shown - at, "..."));
    shown[at] = 0;
    fprintf(stderr, "%s: this terminal (TERM=%s) does not answer the device attributes query, so it cannot show the program: it needs one with cursor movement and colours, such as xterm.\n",
            program, shown);
    return 2;
  }

  buildRestore();
  for (int i = 0; i < FATAL_COUNT; i++) {
    if (mayStayIgnored(kFatalSignals[i]) && inheritedIgnored(kFatalSignals[i])) continue;
    installHandler(kFatalSignals[i], onFatalSignal, &gOldFatal[i]);
  }
  installHandler(SIGWINCH, onWakeSignal, nullptr);
  gTstpIgnored = inheritedIgnored(SIGTSTP);
  if (!gTstpIgnored) installHandler(SIGTSTP, onWakeSignal, nullptr);
  installHandler(SIGCONT, onWakeSignal, nullptr);
  atexit(atExitStop);

  gTerm.active = true;
  gTerm.gone = false;
  enterModes();
  readWindowSize();
  platformUse(&kTerminalOps);
  bool multiplexer = getenv("TMUX") != nullptr || getenv("STY") != nullptr ||
                     (term != nullptr && (strncmp(term, "screen", 6) == 0 || strncmp(term, "tmux", 4) == 0));
  bool answered = probe(multiplexer);
  // tmux's passthrough is asked only once tmux's own answers are all in: what comes after
  // is the outer terminal's.
  bool tmux = getenv("TMUX") != nullptr || strncmp(term, "tmux", 4) == 0;
  if (tmux && answered && !gPresenter.caps.linuxConsole) probeOuter();
  buildRestore();
  present();
  return 0;
}

// Answers to queries are taken as such until the last device attributes are in (or a
// terminal that never sends them has had a few seconds); then ESC P, ESC ] and ESC _ are
// Alt keys again.
void endRepliesWhenIn() {
  if (gDecoder.acceptStrings &&
      ((gPresenter.caps.da1Count >= gTerm.da1Asked && (!gTerm.outerAsked || gTerm.outer.da1Seen)) ||
       nowMs() - gTerm.startMs > REPLY_WINDOW_MS))
    gDecoder.acceptStrings = false;
}

}  // namespace

int terminalStart(const char* program) { return startTerminal(program, false); }

int terminalStartWindow(const char* program) { return startTerminal(program, true); }

int terminalWindowWait(int timeoutMs, TermEvent* out, int cap) {
  if (gTerm.active && gWindowEventCount == 0) {
    endRepliesWhenIn();
    const int64_t deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
      takeIdle();
      if (gWindowEventCount > 0) break;
      const int64_t t = nowMs();
      int timeout = deadline > t ? static_cast<int>(deadline - t) : 0;
      const int esc = keyDecodeWaitMs(&gDecoder, t);
      if (esc >= 0 && esc < timeout) timeout = esc;
      pollOnce(timeout);
      if (gWindowEventCount > 0 || nowMs() >= deadline) {
        takeIdle();
        break;
      }
    }
  }
  const int n = gWindowEventCount < cap ? gWindowEventCount : cap;
  for (int i = 0; i < n; i++) out[i] = gWindowEvents[i];
  for (int i = n; i < gWindowEventCount; i++) gWindowEvents[i - n] = gWindowEvents[i];
  gWindowEventCount -= n;
  return n;
}

TermWindow terminalWindow() {
  int cw = 0, ch = 0;
  if (!presenterCellSize(&gPresenter, &cw, &ch)) cw = ch = 0;
  return TermWindow{gPresenter.rows, gPresenter.cols, cw, ch, &gPresenter.caps, gPresenter.forced, gTerm.gone};
}

void terminalWindowWrite(const char* data, size_t len) {
  if (len > 0 && gTerm.active && !gTerm.gone) writeAll(STDOUT_FILENO, data, len);
}

void terminalStop() {
  if (!gTerm.active) return;
  gTerm.active = false;
  restoreNow();
  if (!gTstpIgnored) installHandler(SIGTSTP, SIG_DFL, nullptr);
  // Told once the screen is back, where the user sees it.
  if (gTerm.badSetting[0])
    fprintf(stderr, "%s: %s=%s is none of kitty, sixel, braille, halfblock and auto; it was ignored.\n", gTerm.program,
            gTerm.settingName, gTerm.badSetting);
  if (gTerm.canvasShown && presenterForcedRefused(&gPresenter))
    fprintf(stderr, "%s: %s=%s does not work in this terminal; the chart was shown as %s instead.\n", gTerm.program,
            gTerm.settingName, graphicsName(gPresenter.forced), graphicsName(presenterCanvasMode(&gPresenter)));
}
