// The headless double: scripted keys, a virtual clock, dumps, injected failures.
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstring>

#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

constexpr int SCRIPT_MAX = 1 << 16;
constexpr int TIMED_MAX = 256;
constexpr int FRAME_INTERVAL_MS = 16;  // frames inside long work, as the terminal sends them

struct ScriptKey {
  Key key;
  bool isBreak;
};

struct TimedKey {
  int64_t boundary;
  ScriptKey key;
};

struct HeadlessState {
  ScriptKey script[SCRIPT_MAX];
  int scriptLen, scriptPos;
  TimedKey timed[TIMED_MAX];
  int timedLen;
  // Boundaries are counted in grants: the double tells the platform how many boundaries
  // may pass before it must look again (the next timed key, the budget), and counts them
  // when they have passed. boundaries is the count at the last look.
  int64_t boundaries;
  int64_t granted;
  int64_t budget;
  int64_t clockMs;
  int month, day, year;
  bool ranOut;
  // Frames: what a terminal would show. The last frame's cells or canvas, to tell a change.
  int64_t frames;
  int64_t lastFrameMs;
  bool shownCanvas, shownCursor;
  int shownRow, shownCol;
  uint64_t shownConsoleGen, shownCanvasGen;
  int fileOps;
  int slowMs[FAULT_KINDS];
};

HeadlessState gH;

// Kept apart from gH, which is cleared at every start: only their counts are.
Cell gShownCells[CONSOLE_ROWS][CONSOLE_COLS];
uint8_t gShownBits[CANVAS_H][CANVAS_STRIDE];
HeadlessFrame gFrameLog[HEADLESS_FRAME_LOG];
HeadlessFileOp gFileOpLog[HEADLESS_FILE_OP_LOG];

void deliver(const ScriptKey& k) {
  if (k.isBreak) keyboardBreak();
  else keyboardPress(k.key);
}

void deliverTimed() {
  for (int i = 0; i < gH.timedLen;) {
    if (gH.timed[i].boundary <= gH.boundaries) {
      deliver(gH.timed[i].key);
      gH.timed[i] = gH.timed[--gH.timedLen];
    } else {
      i++;
    }
  }
}

void regrant();

void pumpNow(int waitMs) {
  deliverTimed();
  if (keyWaiting() || gKeyboard.breakPressed) return;
  if (waitMs <= 0) return;
  // The program waits for input: the next scripted key arrives.
  if (gH.scriptPos < gH.scriptLen) {
    deliver(gH.script[gH.scriptPos++]);
    return;
  }
  if (gH.timedLen > 0) {
    // Keys promised for later boundaries come now: nothing else would make them happen.
    int best = 0;
    for (int i = 1; i < gH.timedLen; i++)
      if (gH.timed[i].boundary < gH.timed[best].boundary) best = i;
    deliver(gH.timed[best].key);
    gH.timed[best] = gH.timed[--gH.timedLen];
    return;
  }
  gH.ranOut = true;
  keyboardBreak();
}

void hPump(int waitMs) {
  regrant();  // count the boundaries passed so far
  pumpNow(waitMs);
  regrant();
}

// A frame is sent when what the terminal would show changed since the last one: the
// cells of the text screen or the canvas, which of the two, the cursor.
void hPresent() {
  const bool canvas = gConsole.canvasMode;
  const bool cursor = gConsole.cursorShown;
  bool changed = gH.frames == 0 || canvas != gH.shownCanvas || cursor != gH.shownCursor ||
                 (cursor && (gConsole.row != gH.shownRow || gConsole.col != gH.shownCol));
  if (!changed && !canvas && gConsole.generation != gH.shownConsoleGen)
    changed = memcmp(gShownCells, gConsole.cells, sizeof gShownCells) != 0;
  if (!changed && canvas && gCanvas.generation != gH.shownCanvasGen)
    changed = memcmp(gShownBits, gCanvas.bits, sizeof gShownBits) != 0;
  gH.shownConsoleGen = gConsole.generation;
  gH.shownCanvasGen = gCanvas.generation;
  if (!changed) return;
  memcpy(gShownCells, gConsole.cells, sizeof gShownCells);
  memcpy(gShownBits, gCanvas.bits, sizeof gShownBits);
  gH.shownCanvas = canvas;
  gH.shownCursor = cursor;
  gH.shownRow = gConsole.row;
  gH.shownCol = gConsole.col;
  if (gH.frames < HEADLESS_FRAME_LOG) {
    HeadlessFrame& f = gFrameLog[gH.frames];
    f.canvas = canvas;
    f.clockMs = gH.clockMs;
    f.fileOps = gH.fileOps;
    f.text.clear();
    if (!canvas) f.text = headlessScreenText();
  }
  gH.frames++;
  gH.lastFrameMs = gH.clockMs;
}

// The next step boundary is looked at (a slow operation moved the clock on: a frame may
// be due).
void lookAtNextBoundary() {
  gH.boundaries += gH.granted - gBoundaryCountdown;
  gH.granted = 1;
  gBoundaryCountdown = 1;
}

// Every file operation the file layer asks the host for: logged with the frames sent
// before it, and as slow as headlessSlowFiles made its kind.
void observeOperation(FaultKind kind) {
  if (kind == FAULT_CANVAS) return;
  if (gH.fileOps < HEADLESS_FILE_OP_LOG) gFileOpLog[gH.fileOps] = HeadlessFileOp{kind, gH.frames, gH.clockMs};
  gH.fileOps++;
  if (gH.slowMs[kind] > 0) {
    gH.clockMs += gH.slowMs[kind];
    lookAtNextBoundary();
  }
}

// Brings gH.boundaries up to the boundaries passed so far and grants the next run.
void regrant() {
  gH.boundaries += gH.granted - gBoundaryCountdown;
  int64_t next = int64_t{1} << 40;
  for (int i = 0; i < gH.timedLen; i++)
    if (gH.timed[i].boundary - gH.boundaries < next) next = gH.timed[i].boundary - gH.boundaries;
  if (gH.budget > 0 && gH.budget - gH.boundaries < next) next = gH.budget - gH.boundaries;
  if (next < 1) next = 1;
  gH.granted = next;
  gBoundaryCountdown = next;
}

void hBoundary() {
  gH.boundaries += gH.granted;  // the grant is used up: this boundary is its last
  gH.granted = 0;
  gBoundaryCountdown = 0;
  if (gH.timedLen > 0) deliverTimed();
  if (gH.budget > 0 && gH.boundaries >= gH.budget) {
    gH.ranOut = true;
    keyboardBreak();
  }
  if (gH.clockMs - gH.lastFrameMs >= FRAME_INTERVAL_MS) hPresent();
  regrant();
}

void hSleep(int ms) { gH.clockMs += ms; }
void hToday(int* m, int* d, int* y) {
  *m = gH.month;
  *d = gH.day;
  *y = gH.year;
}
const PlatformOps kHeadless = {hPump, hPresent, hBoundary, hSleep, hToday};

bool parseName(const char* name, size_t n, ScriptKey* out) {
  struct Named {
    const char* name;
    Key key;
  };
  static const Named table[] = {
      {"Enter", {1, {KEY_ENTER, 0}}}, {"Esc", {1, {KEY_ESC, 0}}}, {"Bksp", {1, {KEY_BACKSPACE, 0}}},
      {"Tab", {1, {9, 0}}}, {"Up", {2, {0, SCAN_UP}}}, {"Down", {2, {0, SCAN_DOWN}}},
      {"Left", {2, {0, SCAN_LEFT}}}, {"Right", {2, {0, SCAN_RIGHT}}}, {"Home", {2, {0, SCAN_HOME}}},
      {"End", {2, {0, SCAN_END}}}, {"PgUp", {2, {0, SCAN_PGUP}}}, {"PgDn", {2, {0, SCAN_PGDN}}},
      {"Ins", {2, {0, SCAN_INSERT}}}, {"Del", {2, {0, SCAN_DELETE}}}, {"F1", {2, {0, SCAN_F1}}},
      {"F2", {2, {0, SCAN_F2}}}, {"F3", {2, {0, SCAN_F3}}}, {"F4", {2, {0, SCAN_F4}}},
      {"F5", {2, {0, SCAN_F5}}}, {"F6", {2, {0, SCAN_F6}}}, {"F7", {2, {0, SCAN_F7}}},
      {"F8", {2, {0, SCAN_F8}}}, {"F9", {2, {0, SCAN_F9}}}, {"F10", {2, {0, SCAN_F10}}},
      {"F11", {2, {0, SCAN_F11}}}, {"F12", {2, {0, SCAN_F12}}}, {"{", {1, {'{', 0}}},
  };
  if (n == 5 && strncmp(name, "Break", 5) == 0) {
    *out = ScriptKey{{0, {0, 0}}, true};
    return true;
  }
  for (const Named& e : table) {
    if (strlen(e.name) == n && strncmp(e.name, name, n) == 0) {
      *out = ScriptKey{e.key, false};
      return true;
    }
  }
  return false;
}

}  // namespace

void headlessStart() {
  fileCloseAll();
  memset(&gH, 0, sizeof gH);
  gH.month = 12;
  gH.day = 21;
  gH.year = 1987;
  faultReset();
  gH.granted = 1;  // the first boundary is looked at (platformUse sets the countdown to 1)
  gKeyboard.capsLock = false;
  keyboardReset();
  gKeyboard.keysTaken = 0;  // a fresh machine
  gConsole.canvasMode = false;
  consoleReset();
  canvasClear();
  gFaultObserver = observeOperation;
  platformUse(&kHeadless);
}

void headlessType(const char* script) {
  for (const char* p = script; *p;) {
    ScriptKey k{ordinaryKey(static_cast<uint8_t>(*p)), false};
    if (*p == '{') {
      const char* close = strchr(p + 2, '}');
      if (close && parseName(p + 1, static_cast<size_t>(close - p - 1), &k)) {
        p = close + 1;
      } else {
        fprintf(stderr, "headlessType: unknown key name in \"%s\"\n", p);
        p++;
      }
    } else {
      p++;
    }
    if (gH.scriptLen < SCRIPT_MAX) gH.script[gH.scriptLen++] = k;
  }
}

void headlessKeyAtBoundary(int64_t boundary, Key key) {
  if (gH.timedLen < TIMED_MAX) gH.timed[gH.timedLen++] = TimedKey{boundary, ScriptKey{key, false}};
  regrant();
}

void headlessBreakAtBoundary(int64_t boundary) {
  if (gH.timedLen < TIMED_MAX) gH.timed[gH.timedLen++] = TimedKey{boundary, ScriptKey{{0, {0, 0}}, true}};
  regrant();
}

void headlessSetToday(int month, int day, int year) {
  gH.month = month;
  gH.day = day;
  gH.year = year;
}

int64_t headlessBoundaries() { return gH.boundaries + gH.granted - gBoundaryCountdown; }
int64_t headlessClockMs() { return gH.clockMs; }
bool headlessScriptEnded() { return gH.ranOut; }
int headlessScriptLeft() { return gH.scriptLen - gH.scriptPos; }
void headlessSetBoundaryBudget(int64_t budget) {
  gH.budget = budget;
  regrant();
}

std::string headlessRow(int row) {
  std::string s;
  if (row < 1 || row > CONSOLE_ROWS) return s;
  for (int c = 0; c < CONSOLE_COLS; c++) s += static_cast<char>(gConsole.cells[row - 1][c].ch);
  return s;
}

std::string headlessRowAt(int row, int col, int len) {
  std::string s = headlessRow(row);
  if (col < 1 || col > CONSOLE_COLS) return "";
  return s.substr(static_cast<size_t>(col - 1), static_cast<size_t>(len));
}

std::string headlessScreenText() {
  std::string s;
  for (int r = 1; r <= CONSOLE_ROWS; r++) {
    s += headlessRow(r);
    if (r < CONSOLE_ROWS) s += '\n';
  }
  return s;
}

int headlessFg(int row, int col) { return gConsole.cells[row - 1][col - 1].fg; }
int headlessBg(int row, int col) { return gConsole.cells[row - 1][col - 1].bg; }

bool headlessWritePbm(const char* path) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  canvasWritePbm(f);
  return fclose(f) == 0;
}

int64_t headlessFrames() { return gH.frames; }

const HeadlessFrame* headlessFrame(int64_t i) {
  if (i < 0 || i >= gH.frames || i >= HEADLESS_FRAME_LOG) return nullptr;
  return &gFrameLog[i];
}

std::string headlessShownText() {
  const HeadlessFrame* last = headlessFrame(gH.frames - 1);
  return last != nullptr ? last->text : std::string();
}

int headlessFileOps() { return gH.fileOps; }

const HeadlessFileOp* headlessFileOp(int i) {
  if (i < 0 || i >= gH.fileOps || i >= HEADLESS_FILE_OP_LOG) return nullptr;
  return &gFileOpLog[i];
}

void headlessSlowFiles(FaultKind kind, int ms) {
  if (kind >= 0 && kind < FAULT_KINDS) gH.slowMs[kind] = ms;
}
