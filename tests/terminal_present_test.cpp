// The presenter's real output fed to a real terminal emulator (libvterm), whose screen is
// then read back: glyphs, colours, cursor, the border, the notice, the canvas modes.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/terminal/term_present.h"

namespace {

// A terminal emulator of rows x cols cells.
struct Vt {
  // Owned by this object: made in the constructor and freed in the destructor. The screen below
  // belongs to it, so it is not freed separately.
  VTerm* vt;
  VTermScreen* screen;
  // Follows the emulator's cursor-visible property through the callback. It starts true, so a test
  // that expects no cursor passes only if the presenter really sends the sequence that hides it.
  bool cursorVisible = true;
  // Counts changes of the window title or icon name. The hostile text test expects it to stay at
  // zero.
  int titles = 0;

  // Callbacks are set before the reset, so property changes made by the reset already reach this
  // object. UTF-8 has to be on, because the glyphs of code page 437 arrive as multi-byte
  // characters.
  Vt(int rows, int cols) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    // libvterm keeps the pointer to this table instead of copying it, so the table must outlive
    // the constructor. Being static it is shared by all the emulators, which works because each
    // fill is identical and the object concerned comes in through the user pointer.
    static VTermScreenCallbacks cb;
    memset(&cb, 0, sizeof cb);
    // A plain C function pointer is needed here, so the lambda can capture nothing and gets its
    // object back from user.
    cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) -> int {
      Vt* self = static_cast<Vt*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean != 0;
      if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) self->titles++;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &cb, this);
    vterm_screen_reset(screen, 1);
  }
  ~Vt() { vterm_free(vt); }
  // The emulator holds the address of this object as its callback argument, and the destructor
  // frees vt. A copy would leave callbacks going to the wrong object and free vt twice.
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  // Resizes the emulator alone. The presenter has to be told with presenterResize as well, or the
  // two disagree about the grid.
  void resize(int rows, int cols) { vterm_set_size(vt, rows, cols); }
  // 1-based.
  VTermScreenCell cell(int row, int col) const {
    // The result of the lookup is not checked, so row and col must lie inside the emulator's
    // current size; outside it the cell would hold no meaningful value.
    VTermScreenCell c;
    VTermPos pos{row - 1, col - 1};
    vterm_screen_get_cell(screen, pos, &c);
    return c;
  }
  uint32_t ch(int row, int col) const {
    // An erased cell has no character and reads as 0. Mapping it to a blank makes erased cells and
    // printed spaces compare equal, so the presenter is free to use either.
    uint32_t c = cell(row, col).chars[0];
    return c == 0 ? ' ' : c;
  }
  // Anything beyond ASCII becomes '?', so the result has exactly len bytes and can be compared
  // with plain text. The span must not run past the right edge.
  std::string text(int row, int col, int len) const {
    std::string s;
    for (int i = 0; i < len; i++) {
      uint32_t c = ch(row, col + i);
      s += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return s;
  }
  void cursor(int* row, int* col) const {
    // The position comes from libvterm's state layer and counts from 0; one is added to match the
    // 1-based rows and columns of the console.
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    *row = pos.row + 1;
    *col = pos.col + 1;
  }
};

// Output buffer that each frame() call fills again from the start, which is why frame() returns a
// copy.
std::vector<char> gStorage(16 << 20);
// Work memory lent to the presenter by startPresenter. It is a global because the presenter goes
// on using it over later frames.
std::vector<uint8_t> gScratch(8 << 20);
// One presenter for all the tests. It remembers what it has sent between frames, so a test calls
// startPresenter before it relies on what a frame contains.
Presenter gP;

// Takes rows before columns, like the emulator's constructor. The capabilities are assigned after
// presenterInit, so they are the ones that count whatever the initialisation puts there.
void startPresenter(int rows, int cols, TermCaps caps = TermCaps{}) {
  presenterInit(&gP, rows, cols, gScratch.data(), gScratch.size());
  gP.caps = caps;
}

// Returns only what differs from the previous frame, and an empty string when nothing changed.
// Each call moves the presenter's memory forward, so a test that reads the screen back must feed
// the emulator every frame, in order.
std::string frame() {
  TermOut out;
  outInit(&out, gStorage.data(), gStorage.size());
  presenterFrame(&gP, gConsole, gCanvas, &out);
  EXPECT_FALSE(out.overflow);
  // Built from pointer and length, since the output is bytes and not a terminated string.
  return std::string(out.data, out.len);
}

// The characters a frame prints, its escape sequences taken out.
std::string printed(const std::string& bytes) {
  std::string s;
  for (size_t i = 0; i < bytes.size(); i++) {
    if (bytes[i] == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Steps past ESC and '[' and then runs to the final byte, 0x40 to 0x7E; the loop's own
      // increment skips that byte. For ESC[5;16HIBM it stops on the H at index 6 and resumes at
      // index 7, leaving "IBM". Only this kind of sequence is removed; image strings would stay in
      // the result.
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) i++;
      continue;
    }
    s += bytes[i];
  }
  return s;
}

// The PC's colours as its colour screen showed them, and the ANSI colour of the same name.
const struct {
  // The array index is the PC colour number, so the order of the entries matters; the name is
  // there for the reader only.
  const char* name;
  uint8_t r, g, b;
  // The PC has blue in bit 0 and red in bit 2, ANSI the other way round, so those two bits trade
  // places: PC 1 (blue) is ANSI 4, and PC 12 (light red, 8 + 4) is ANSI 9 (8 + 1).
  int ansi;
} kPcColours[16] = {
    {"black", 0x00, 0x00, 0x00, 0},       {"blue", 0x00, 0x00, 0xAA, 4},
    {"green", 0x00, 0xAA, 0x00, 2},       {"cyan", 0x00, 0xAA, 0xAA, 6},
    {"red", 0xAA, 0x00, 0x00, 1},         {"magenta", 0xAA, 0x00, 0xAA, 5},
    {"brown", 0xAA, 0x55, 0x00, 3},       {"light grey", 0xAA, 0xAA, 0xAA, 7},
    {"dark grey", 0x55, 0x55, 0x55, 8},   {"light blue", 0x55, 0x55, 0xFF, 12},
    {"light green", 0x55, 0xFF, 0x55, 10}, {"light cyan", 0x55, 0xFF, 0xFF, 14},
    {"light red", 0xFF, 0x55, 0x55, 9},   {"light magenta", 0xFF, 0x55, 0xFF, 13},
    {"yellow", 0xFF, 0xFF, 0x55, 11},     {"white", 0xFF, 0xFF, 0xFF, 15},
};

enum ColourMode { C16, C256, C24 };
// Indexed by ColourMode, so the order must follow the enum.
const char* kColourModeName[] = {"16 colours", "256 colours", "24-bit"};

// Entry i >= 16 of the 256-colour palette as xterm (and kitty, mlterm, tmux) set it: a
// 6 x 6 x 6 cube of the levels 0, 95, 135, 175, 215, 255, then 24 greys from 8 by 10.
// (libvterm's own cube has other levels, so it is not asked.)
void palette256(int i, int rgb[3]) {
  static const int level[6] = {0, 95, 135, 175, 215, 255};
  // Entries from 232 on are the greys: 240 gives 8 + 10 * 8 = 88 in all three channels, within 10
  // of the PC's dark grey at 85.
  if (i >= 232) {
    rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (i - 232);
    return;
  }
  // The cube index is 36 * red + 6 * green + blue, taken apart by division. Entry 124 is 108 past
  // the start: 108 / 36 = 3, and the other two are 0, so it is (175, 0, 0), close to the PC's red
  // at 170. Below 16 the differences turn negative and would index outside the table, so callers
  // must rule those entries out.
  rgb[0] = level[(i - 16) / 36];
  rgb[1] = level[(i - 16) / 6 % 6];
  rgb[2] = level[(i - 16) % 6];
}

// 24-bit: the PC colour exactly. 256 colours: an entry of the fixed palette (never one of
// the user's first 16) within 10 of it in every channel. 16: the ANSI colour of that name.
bool sameColour(const Vt&, const VTermColor& got, int pc, ColourMode mode) {
  // The mask drops the blink bit that a foreground may carry: 31, blinking bright white, is
  // compared as 15.
  const auto& want = kPcColours[pc & 15];
  if (mode == C24)
    return VTERM_COLOR_IS_RGB(&got) && got.rgb.red == want.r && got.rgb.green == want.g && got.rgb.blue == want.b;
  if (mode == C16) return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == want.ansi;
  // The test for entries below 16 also keeps palette256 within its range.
  if (!VTERM_COLOR_IS_INDEXED(&got) || got.indexed.idx < 16) return false;
  int rgb[3];
  palette256(got.indexed.idx, rgb);
  auto near = [](int a, int b) { return a - b <= 10 && b - a <= 10; };
  return near(rgb[0], want.r) && near(rgb[1], want.g) && near(rgb[2], want.b);
}

// Every cell of the 80 x 25 area against the console model.
int mismatches(const Vt& vt, const ConsoleState& console, ColourMode mode, std::string* first) {
  // Returns the number of cells that differ in glyph, foreground, background or blinking. The text
  // in first describes the earliest one and is left alone when everything matches; first may be
  // null.
  int bad = 0;
  for (int r = 1; r <= CONSOLE_ROWS; r++) {
    for (int c = 1; c <= CONSOLE_COLS; c++) {
      const Cell& want = console.cells[r - 1][c - 1];
      VTermScreenCell got = vt.cell(r, c);
      uint32_t ch = got.chars[0] == 0 ? ' ' : got.chars[0];
      // The glyph is looked up by the console's byte, so control codes are compared as the
      // pictures the PC showed for them. A foreground of 16 or more stands for blinking, which the
      // emulator reports as an attribute apart from the colour.
      bool ok = ch == kCp437Unicode[want.ch] && sameColour(vt, got.fg, want.fg, mode) &&
                sameColour(vt, got.bg, want.bg, mode) && (got.attrs.blink != 0) == (want.fg >= 16);
      // The count goes up inside the condition, and only for a failing cell. It must stay ahead of
      // the null check, or a call without first would stop counting correctly.
      if (!ok && bad++ == 0 && first != nullptr) {
        char buf[160];
        snprintf(buf, sizeof buf, "row %d col %d: want byte %02X fg %d bg %d, got U+%04X blink %d", r, c, want.ch,
                 want.fg, want.bg, ch, got.attrs.blink);
        *first = buf;
      }
    }
  }
  return bad;
}

// Fills the console model only; nothing reaches a terminal until frame() is called. It covers
// ordinary text, blinking, every byte value and the last row.
void paintSampleScreen() {
  consoleReset();
  consoleColor(14, 1);
  consolePrint("PRIOR TO FIRST RUN, YOU MUST TELL THE PROGRAM WHERE YOUR DATA WILL");
  consoleLineEnd();
  consoleColor(15 + 16, 4);  // blinking bright white on red
  consolePrint("BLINK");
  consoleColor(7, 0);
  consoleLocate(10, 1);
  // Byte b lands on row 10 + b / 80, column 1 + b % 80, so the run ends with 255 on row 13, column
  // 16. Its low half gives the foreground and its high half the background, so each of the 256
  // pairs appears once: 0x1E is drawn in 14 on 1.
  for (int b = 0; b < 256; b++) {
    consoleColor(b % 16, (b / 16) % 16);
    consolePutChar(static_cast<uint8_t>(b));
  }
  consoleColor(0, 7);
  // Eight characters from column 70 end at column 77, so the last row is tested without reaching
  // its last column, where a terminal or the console could wrap or scroll.
  consoleLocate(25, 70);
  consolePrint("LAST ROW");
}

TEST(TermPresent, TextScreenReadsBackInEveryColourMode) {
  for (ColourMode mode : {C24, C256, C16}) {
    paintSampleScreen();
    TermCaps caps{};
    // At most one of the two flags is set; with both off the presenter has to fall back on the 16
    // ANSI colours.
    caps.truecolor = mode == C24;
    caps.colors256 = mode == C256;
    startPresenter(25, 80, caps);
    Vt vt(25, 80);
    vt.feed(frame());
    std::string first;
    EXPECT_EQ(mismatches(vt, gConsole, mode, &first), 0) << first << " (" << kColourModeName[mode] << ")";
    EXPECT_FALSE(vt.cursorVisible) << "no prompt waits: no cursor";
    // Some glyphs of code page 437, as the PC drew them (row 10 holds the bytes from 0).
    const struct {
      int byte;
      uint32_t glyph;
    } glyphs[] = {{0x01, 0x263A}, {0x03, 0x2665}, {0x1B, 0x2190}, {0x41, 'A'},    {0x7F, 0x2302},
                  {0x82, 0x00E9}, {0xB0, 0x2591}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF},
                  {0xE3, 0x03C0}, {0xFB, 0x221A}, {0xFE, 0x25A0}};
    // Same arithmetic as in paintSampleScreen: 0xDB is 219, found on row 10 + 2 = 12, column 1 +
    // 59 = 60. These fixed code points check the conversion table itself, which mismatches() takes
    // as given.
    for (const auto& g : glyphs) EXPECT_EQ(vt.ch(10 + g.byte / 80, 1 + g.byte % 80), g.glyph) << g.byte;
  }
}

TEST(TermPresent, HostileTextShowsAsGlyphsOnly) {
  consoleReset();
  consolePrint("KEEP THIS");
  consoleLocate(5, 1);
  // A date text from a price file that tries to clear the screen, set the title, switch
  // character sets, ring the bell and use an 8-bit CSI.
  const char hostile[] = "\x1b[2J\x1b]0;owned\x07\x1b(0\x0e\x9b" "1;1H\r\n\b\x7f" "12/31/87\x1b[31m";
  // The length is passed and excludes the literal's closing NUL, which would otherwise be printed
  // as one more character.
  consolePrint(hostile, static_cast<int>(sizeof hostile - 1));
  std::string controls;
  // Byte 0 is included, so the string must be handed on with its size; a terminated string would
  // end at the first character.
  for (int b = 0; b < 32; b++) controls += static_cast<char>(b);
  consoleLocate(7, 1);
  consolePrint(controls.data(), static_cast<int>(controls.size()));

  startPresenter(25, 80);
  Vt vt(25, 80);
  std::string bytes = frame();
  vt.feed(bytes);
  std::string first;
  EXPECT_EQ(mismatches(vt, gConsole, C16, &first), 0) << first;
  // Would be gone if the clear-screen sequence in the text had reached the emulator as a command.
  EXPECT_EQ(vt.text(1, 1, 9), "KEEP THIS");
  EXPECT_EQ(vt.titles, 0);
  EXPECT_EQ(vt.ch(5, 1), 0x2190u);  // ESC shows as its arrow
  // No control byte goes out but the ESC of the presenter's own CSI sequences.
  for (size_t i = 0; i < bytes.size(); i++) {
    // Plain char may be signed, and the UTF-8 bytes of glyphs would then be negative and fail the
    // comparison with 0x20.
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      // Stops the test before the next byte is read past the end of the frame.
      ASSERT_LT(i + 1, bytes.size());
      EXPECT_EQ(bytes[i + 1], '[') << "at " << i;
    } else {
      EXPECT_GE(b, 0x20) << "raw control byte at " << i;
      EXPECT_NE(b, 0x7F);
    }
  }
}

TEST(TermPresent, OnlyTheChangedFieldIsSent) {
  paintSampleScreen();
  consoleColor(7, 0);
  consoleLocate(5, 1);
  consolePrint("TICKER SYMBOL? GM");
  startPresenter(25, 80);
  Vt vt(25, 80);
  vt.feed(frame());
  EXPECT_EQ(frame(), "") << "nothing changed, nothing sent";

  consoleLocate(5, 16);
  consolePrint("IBM");
  std::string second = frame();
  EXPECT_EQ(printed(second), "IBM");
  // A bound on the bytes: room for a cursor move, colours and three letters, far too little for a
  // repaint of 2000 cells.
  EXPECT_LT(second.size(), 40u);
  vt.feed(second);
  std::string first;
  EXPECT_EQ(mismatches(vt, gConsole, C16, &first), 0) << first;

  // A change of colour only is a change too.
  consoleColor(12, 0);
  // The cell already holds the P of "PRIOR", in 14 on 1, so only its colours differ. A comparison
  // of characters alone would send nothing here.
  consoleLocate(1, 1);
  consolePrint("P");
  std::string third = frame();
  EXPECT_EQ(printed(third), "P");
  vt.feed(third);
  EXPECT_EQ(mismatches(vt, gConsole, C16, &first), 0) << first;
}

TEST(TermPresent, CursorShowsOnlyWhileAPromptWaits) {
  consoleReset();
  consolePrint("ENTER THE DRIVE YOUR DATA WILL BE ON--");
  startPresenter(25, 80);
  Vt vt(25, 80);
  // Set by hand because the console is global and an earlier test may have left another value.
  gConsole.cursorShown = false;
  vt.feed(frame());
  EXPECT_FALSE(vt.cursorVisible);

  gConsole.cursorShown = true;
  vt.feed(frame());
  EXPECT_TRUE(vt.cursorVisible);
  int row, col;
  vt.cursor(&row, &col);
  EXPECT_EQ(row, gConsole.row);
  EXPECT_EQ(col, gConsole.col);

  consolePutChar('C');  // typing moves it
  vt.feed(frame());
  vt.cursor(&row, &col);
  // The prompt is 38 characters long, so the cursor waited on column 39; the C goes there and the
  // cursor moves to 40.
  EXPECT_EQ(col, 40);
  EXPECT_EQ(vt.text(1, 39, 1), "C");

  gConsole.cursorShown = false;
  vt.feed(frame());
  EXPECT_FALSE(vt.cursorVisible);

  // Past the last column the cursor waits on column 80.
  consoleLocate(3, 80);
  consolePutChar('X');
  // Row and column are forced to the state just past the right edge, so the check does not depend
  // on how consolePutChar wraps.
  gConsole.col = 81;
  gConsole.row = 3;
  gConsole.cursorShown = true;
  vt.feed(frame());
  vt.cursor(&row, &col);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 80);
  gConsole.cursorShown = false;
}

TEST(TermPresent, BorderColourFramesTheConsole) {
  consoleReset();
  // The console gets a background of its own (1), different from the border (4), so a border
  // colour running into the text area would show up as a mismatch.
  consoleColor(7, 1);
  consoleClear();
  consoleBorder(4);
  consolePrint("TEXT");
  startPresenter(30, 100, TermCaps{});
  Vt vt(30, 100);
  vt.feed(frame());
  std::string first;
  EXPECT_EQ(mismatches(vt, gConsole, C16, &first), 0) << first;
  // Column 81 is the first one outside the text area. First, middle and last console row are
  // sampled here; the rows below the console start at 26 and are sampled across the full width
  // further down.
  for (int r : {1, 13, 25}) EXPECT_TRUE(sameColour(vt, vt.cell(r, 81).bg, 4, C16)) << "row " << r;
  EXPECT_TRUE(sameColour(vt, vt.cell(1, 100).bg, 4, C16));
  for (int c : {1, 50, 100}) EXPECT_TRUE(sameColour(vt, vt.cell(26, c).bg, 4, C16)) << "col " << c;
  EXPECT_TRUE(sameColour(vt, vt.cell(30, 100).bg, 4, C16));
  // A new border colour repaints the frame.
  consoleBorder(2);
  vt.feed(frame());
  EXPECT_TRUE(sameColour(vt, vt.cell(28, 7).bg, 2, C16));
  EXPECT_TRUE(sameColour(vt, vt.cell(2, 90).bg, 2, C16));
  // The repainted frame must leave the 80 x 25 text area as it was.
  EXPECT_EQ(mismatches(vt, gConsole, C16, &first), 0) << first;
}

TEST(TermPresent, SmallTerminalShowsANoticeUntilResized) {
  paintSampleScreen();
  // One row and one column short of the 25 x 80 the console needs.
  startPresenter(24, 79);
  Vt vt(24, 79);
  vt.feed(frame());
  EXPECT_EQ(vt.text(1, 1, static_cast<int>(strlen(kTooSmallNotice))), kTooSmallNotice);
  EXPECT_EQ(vt.text(3, 1, 30), "It has 79 columns and 24 rows.");
  // The notice counts as a sent frame too: it is not repeated while the size stays the same.
  EXPECT_EQ(frame(), "");

  // Narrower still: the notice is cut to the width, never wrapped over itself.
  presenterResize(&gP, 10, 20);
  vt.resize(10, 20);
  vt.feed(frame());
  EXPECT_EQ(vt.text(1, 1, 20), std::string(kTooSmallNotice).substr(0, 20));

  // With enough room again the whole console must be painted, covering every leftover of the
  // notice, even though the console model has not changed since.
  presenterResize(&gP, 25, 80);
  vt.resize(25, 80);
  vt.feed(frame());
  std::string first;
  EXPECT_EQ(mismatches(vt, gConsole, C16, &first), 0) << first;
}

// ---- The canvas in character cells ------------------------------------------------------

bool canvasBit(int x, int y) { return (gCanvas.bits[y][x >> 3] >> (7 - (x & 7))) & 1; }

// A text cell of the canvas: 0-based row 0-24 and column 0-79.
struct TextCell {
  int row, col;
};

void drawSampleCanvas(uint32_t seed) {
  canvasClear();
  canvasLine(50, 4, 50, 197, 1);
  for (int i = 0; i < 400; i++) {
    seed = seed * 1103515245u + 12345u;
    int x = static_cast<int>(seed >> 8) % CANVAS_W;
    int y = static_cast<int>(seed >> 20) % CANVAS_H;
    canvasSetPixel(x, y, 1);
  }
  canvasLine(0, 199, 639, 0, 1);
  canvasPutChar(1, 1, 'G');
  canvasPutChar(1, 2, 'M');
  canvasSetPixel(639, 199, 1);
  canvasSetPixel(0, 0, 1);
  gConsole.canvasMode = true;
}
// Its text: G and M, the G with a pixel drawn over it.
const std::vector<TextCell> kSampleText = {{0, 0}, {0, 1}};

bool inText(const std::vector<TextCell>& text, int x, int y) {
  for (const TextCell& t : text)
    if (t.row == y / 8 && t.col == x / 8) return true;
  return false;
}

// The OR view of the canvas at w x h dots, worked out pixel by pixel, the pixels of the
// text cells left out.
std::vector<uint8_t> orView(int w, int h, const std::vector<TextCell>& text = {}) {
  std::vector<uint8_t> dots(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++)
      if (canvasBit(x, y) && !inText(text, x, y))
        dots[static_cast<size_t>(y * h / CANVAS_H) * static_cast<size_t>(w) + static_cast<size_t>(x * w / CANVAS_W)] = 1;
  return dots;
}

// Characters a screen shows from terminal cell row, col (1-based) on.
struct TextAt {
  int row, col;
  std::string text;
};

// The cells of a braille or half-block screen that differ from the canvas: every cell the
// pattern of the OR view without the text cells' pixels, except where the texts are placed.
// Says what the first wrong cell holds.
int wrongCells(const Vt& vt, int rows, int cols, GraphicsMode mode, const std::vector<TextCell>& textCells,
               const std::vector<TextAt>& texts, std::string* first) {
  const bool braille = mode == GFX_BRAILLE;
  const int cx = braille ? 2 : 1, cy = braille ? 4 : 2;
  const int w = cx * cols < CANVAS_W ? cx * cols : CANVAS_W, h = cy * rows < CANVAS_H ? cy * rows : CANVAS_H;
  std::vector<uint8_t> view = orView(w, h, textCells);
  std::vector<uint32_t> want(static_cast<size_t>(rows) * static_cast<size_t>(cols), ' ');
  static const uint32_t halves[4] = {' ', 0x2580, 0x2584, 0x2588};
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      unsigned p = 0;
      for (int dy = 0; dy < cy; dy++)
        for (int dx = 0; dx < cx; dx++) {
          int x = cx * c + dx, y = cy * r + dy;
          if (x < w && y < h && view[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)])
            p |= braille ? brailleBit(dx, dy) : 1u << dy;
        }
      want[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] =
          p == 0 ? ' ' : braille ? 0x2800 + p : halves[p];
    }
  for (const TextAt& t : texts)
    for (size_t i = 0; i < t.text.size(); i++)
      want[static_cast<size_t>(t.row - 1) * static_cast<size_t>(cols) + static_cast<size_t>(t.col - 1) + i] =
          static_cast<unsigned char>(t.text[i]);
  int bad = 0;
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++) {
      uint32_t expect = want[static_cast<size_t>(r - 1) * static_cast<size_t>(cols) + static_cast<size_t>(c - 1)];
      if (vt.ch(r, c) == expect) continue;
      if (bad++ == 0) {
        char buf[96];
        snprintf(buf, sizeof buf, "row %d col %d: U+%04X, not U+%04X", r, c, vt.ch(r, c), expect);
        *first = buf;
      }
    }
  return bad;
}

TEST(TermPresent, BrailleAt320x50IsOneDotAPixel) {
  consoleReset();
  drawSampleCanvas(1);
  startPresenter(50, 320);
  ASSERT_EQ(presenterCanvasMode(&gP), GFX_BRAILLE);
  Vt vt(50, 320);
  vt.feed(frame());
  // One dot a pixel: the OR view at 640 x 200 is the canvas.
  std::string first;
  EXPECT_EQ(wrongCells(vt, 50, 320, GFX_BRAILLE, kSampleText, {{1, 1, "GM"}}, &first), 0) << first;

  // One pixel more: one cell goes out.
  canvasSetPixel(301, 101, 1);
  std::string second = frame();
  EXPECT_EQ(printed(second).size(), 3u) << "one braille character";
  vt.feed(second);
  EXPECT_EQ(vt.ch(101 / 4 + 1, 301 / 2 + 1), 0x2800u + brailleBit(1, 1));
  gConsole.canvasMode = false;
}

TEST(TermPresent, SmallerTerminalsGetTheOrView) {
  const int sizes[][2] = {{25, 80}, {40, 200}, {49, 319}, {60, 400}};
  for (const auto& s : sizes) {
    consoleReset();
    drawSampleCanvas(2);
    int rows = s[0], cols = s[1];
    startPresenter(rows, cols);
    Vt vt(rows, cols);
    vt.feed(frame());
    std::string first;
    EXPECT_EQ(wrongCells(vt, rows, cols, GFX_BRAILLE, kSampleText, {{1, 1, "GM"}}, &first), 0)
        << rows << "x" << cols << ": " << first;
  }
  gConsole.canvasMode = false;
}

TEST(TermPresent, LinuxConsoleGetsHalfBlocks) {
  consoleReset();
  drawSampleCanvas(3);
  TermCaps caps{};
  caps.linuxConsole = true;
  startPresenter(25, 80, caps);
  ASSERT_EQ(presenterCanvasMode(&gP), GFX_HALFBLOCK);
  Vt vt(25, 80);
  vt.feed(frame());
  std::string first;
  EXPECT_EQ(wrongCells(vt, 25, 80, GFX_HALFBLOCK, kSampleText, {{1, 1, "GM"}}, &first), 0) << first;
  gConsole.canvasMode = false;
}

// ---- The canvas's texts as characters -----------------------------------------------------

Image gBox;  // an X box, 4 x 3

void makeBox() {
  memset(&gBox, 0, sizeof gBox);
  gBox.width = 4;
  gBox.height = 3;
  gBox.bits[0][0] = 0x90;
  gBox.bits[1][0] = 0x60;
  gBox.bits[2][0] = 0x90;
}

void printAt(int row, int col, const char* text) {
  consoleLocate(row, col);
  consolePrint(text);
}

// A chart as chart draws one: the axis, columns of boxes, a scale's rows of dots, then its
// texts through the console (the header, the scroll marker, the price labels); two scale
// dots land on header letters, and a box is placed over the 7 of the label 67.
// `text`: the canvas's cells that still hold their characters (the blanks left out).
void drawSampleChart(std::vector<TextCell>* text) {
  consoleReset();
  gConsole.canvasMode = true;
  consoleClear();
  makeBox();
  canvasLine(50, 4, 50, 197, 1);
  for (int c = 0; c < 80; c++) {
    int bottom = 190 - (c * 37) % 90, top = bottom - 12 - (c * 53) % 60;
    for (int y = bottom; y >= top && y >= 12; y -= 4) canvasXorImage(&gBox, 52 + 7 * c, y);
  }
  for (int y = 30; y < 200; y += 40)
    for (int x = 51; x < CANVAS_W; x += 21) canvasSetPixel(x, y, 1);
  printAt(1, 1, "GM");
  printAt(1, 6, "Box=");
  printAt(1, 10, " 1 ");
  printAt(1, 15, "Rev=");
  printAt(1, 19, " 3 ");
  printAt(1, 50, "<---MORE");
  printAt(7, 1, " 77 ");
  printAt(12, 1, " 72 ");
  printAt(17, 1, " 67 ");
  printAt(22, 1, " 62 ");
  canvasSetPixel(51, 3, 1);   // the o of Box=
  canvasSetPixel(135, 4, 1);  // the v of Rev=
  canvasXorImage(&gBox, 18, 130);
  text->clear();
  for (int r = 0; r < CANVAS_TEXT_ROWS; r++)
    for (int c = 0; c < CANVAS_TEXT_COLS; c++) {
      uint8_t ch = gCanvas.chars[r][c];
      if (ch > ' ' && !(r == 16 && c == 2)) text->push_back(TextCell{r, c});
    }
}

TEST(TermPresent, ChartTextsReadAsTextBoxesStayDots) {
  // Where the texts' runs start (canvas columns 0, 5, 14, 49 and 3, rows 0, 6, 11, 16 and
  // 21), 1-based terminal cells: at 80 x 25 a terminal cell is a text cell; larger, a run
  // starts in the cell that holds its first pixel.
  const struct {
    GraphicsMode mode;
    int rows, cols;
    int col[5], row[5];
  } cases[] = {
      {GFX_BRAILLE, 25, 80, {1, 6, 15, 50, 4}, {1, 7, 12, 17, 22}},
      {GFX_HALFBLOCK, 25, 80, {1, 6, 15, 50, 4}, {1, 7, 12, 17, 22}},
      {GFX_BRAILLE, 40, 120, {1, 8, 22, 74, 5}, {1, 10, 18, 26, 34}},
      {GFX_HALFBLOCK, 30, 100, {1, 7, 18, 62, 4}, {1, 8, 14, 20, 26}},
      {GFX_BRAILLE, 50, 320, {1, 21, 57, 197, 13}, {1, 13, 23, 33, 43}},
  };
  for (const auto& t : cases) {
    std::vector<TextCell> text;
    drawSampleChart(&text);
    ASSERT_EQ(gCanvas.chars[16][2], '7');
    ASSERT_EQ(textCellShown(gCanvas.bits, gCanvas.chars, 16, 2), 0) << "the box put out a pixel of the 7";
    TermCaps caps{};
    caps.linuxConsole = t.mode == GFX_HALFBLOCK;
    startPresenter(t.rows, t.cols, caps);
    ASSERT_EQ(presenterCanvasMode(&gP), t.mode);
    Vt vt(t.rows, t.cols);
    vt.feed(frame());
    const std::vector<TextAt> texts = {
        {t.row[0], t.col[0], "GM"},       {t.row[0], t.col[1], "Box= 1 "}, {t.row[0], t.col[2], "Rev= 3 "},
        {t.row[0], t.col[3], "<---MORE"}, {t.row[1], 1, " 77 "},           {t.row[2], 1, " 72 "},
        {t.row[3], 1, " 6"},              {t.row[3], t.col[4], " "},       {t.row[4], 1, " 62 "},
    };
    std::string first;
    EXPECT_EQ(wrongCells(vt, t.rows, t.cols, t.mode, text, texts, &first), 0)
        << graphicsName(t.mode) << " " << t.cols << "x" << t.rows << ": " << first;
    if (t.cols == 80) {
      EXPECT_EQ(vt.text(1, 1, 57), "GM   Box= 1   Rev= 3                             <---MORE");
    }
    EXPECT_EQ(frame(), "") << "nothing changed, nothing sent";
  }
  gConsole.canvasMode = false;
}

TEST(TermPresent, TextCellsGoOutOnlyWhenTheyChange) {
  std::vector<TextCell> text;
  drawSampleChart(&text);
  startPresenter(25, 80);
  Vt vt(25, 80);
  vt.feed(frame());
  ASSERT_EQ(vt.ch(1, 2), static_cast<uint32_t>('M'));
  // A pixel drawn over the M leaves it as it is: nothing to send.
  const uint8_t* m = fontGlyph('M');
  int dark = 0;
  while (m[4] & (0x80 >> dark)) dark++;
  canvasSetPixel(8 + dark, 4, 1);
  EXPECT_EQ(frame(), "");
  // A box over it puts out some of its pixels: the cell goes out in dots, then as the M
  // again when the box is taken off.
  canvasXorImage(&gBox, 10, 1);
  std::string dots = frame();
  EXPECT_EQ(printed(dots).size(), 3u) << "one braille character";
  vt.feed(dots);
  EXPECT_GE(vt.ch(1, 2), 0x2801u);
  EXPECT_LE(vt.ch(1, 2), 0x28FFu);
  canvasXorImage(&gBox, 10, 1);
  std::string back = frame();
  EXPECT_EQ(printed(back), "M");
  vt.feed(back);
  EXPECT_EQ(vt.text(1, 1, 4), "GM  ");
  gConsole.canvasMode = false;
}

// The record of characters follows the pixels: a cleared canvas has no text, a snapshot of
// the canvas put back has it again (the line-drawing mode does that), a capture placed on
// other cells takes its characters along, and the console's scroll moves them with the rows.
TEST(TermPresent, TextsFollowTheCanvasPixels) {
  static Image snapshot, part;
  std::vector<TextCell> text;
  drawSampleChart(&text);
  startPresenter(25, 80);
  Vt vt(25, 80);
  vt.feed(frame());
  ASSERT_EQ(canvasCapture(0, 0, CANVAS_W - 1, CANVAS_H - 1, &snapshot), 0);
  ASSERT_EQ(canvasCapture(0, 48, 39, 55, &part), 0);  // the label 77's row, 5 cells
  consoleClear();
  vt.feed(frame());
  EXPECT_EQ(vt.text(1, 1, 20), std::string(20, ' '));
  ASSERT_EQ(canvasXorImage(&snapshot, 0, 0), 0);
  vt.feed(frame());
  EXPECT_EQ(vt.text(1, 1, 20), "GM   Box= 1   Rev= 3");
  EXPECT_EQ(vt.text(7, 1, 4), " 77 ");
  ASSERT_EQ(canvasXorImage(&part, 0, 104), 0);  // to row 14
  vt.feed(frame());
  EXPECT_EQ(vt.text(14, 1, 4), " 77 ");
  // Captured off the cells' corners, a part is pixels only.
  ASSERT_EQ(canvasCapture(1, 48, 40, 55, &part), 0);
  EXPECT_FALSE(part.hasChars);

  consoleLocate(24, 1);
  consolePrint("LAST LINE");
  consoleLineEnd();  // rows 1 to 24 move up a row
  vt.feed(frame());
  EXPECT_EQ(vt.text(23, 1, 9), "LAST LINE");
  EXPECT_EQ(vt.text(6, 1, 4), " 77 ");
  EXPECT_EQ(vt.text(13, 1, 4), " 77 ");
  EXPECT_NE(vt.text(1, 1, 20), "GM   Box= 1   Rev= 3");
  gConsole.canvasMode = false;
}

TEST(TermPresent, BackToTextLeavesNoCanvasBehind) {
  consoleReset();
  consolePrint("REQUEST SCREEN");
  drawSampleCanvas(4);
  startPresenter(50, 320);
  Vt vt(50, 320);
  vt.feed(frame());
  consoleTextMode();
  consolePrint("TICKER SYMBOL?");
  vt.feed(frame());
  std::string first;
  EXPECT_EQ(mismatches(vt, gConsole, C16, &first), 0) << first;
  int left = 0;
  // Searches all 50 x 320 cells, because the canvas reached far beyond the 80 x 25 that
  // mismatches() looks at.
  for (int r = 1; r <= 50; r++)
    for (int c = 1; c <= 320; c++)
      if (vt.ch(r, c) >= 0x2800 && vt.ch(r, c) <= 0x28FF) left++;
  EXPECT_EQ(left, 0);
}

TEST(TermPresent, CanvasCursorSitsOnTheScaledCell) {
  consoleReset();
  drawSampleCanvas(5);
  gConsole.row = 13;
  gConsole.col = 41;
  gConsole.cursorShown = true;
  startPresenter(50, 320);
  Vt vt(50, 320);
  vt.feed(frame());
  int row, col;
  vt.cursor(&row, &col);
  EXPECT_TRUE(vt.cursorVisible);
  EXPECT_EQ(col, 4 * 40 + 1);  // pixel column 320, braille column 160
  EXPECT_EQ(row, 2 * 12 + 1);  // pixel row 96, braille row 24
  gConsole.cursorShown = false;
  gConsole.canvasMode = false;
}

// ---- Pixel modes: what goes out around the images -------------------------------------

TEST(TermPresent, KittyReplacesItsImageWithoutFlicker) {
  consoleReset();
  drawSampleCanvas(6);
  TermCaps caps{};
  caps.kittyGraphics = true;
  caps.sync = true;
  caps.cellW = 10;
  caps.cellH = 20;
  startPresenter(40, 120, caps);
  ASSERT_EQ(presenterCanvasMode(&gP), GFX_KITTY);
  std::string one = frame();
  // The whole update lies between the start and end of a synchronized update, so the terminal can
  // show it in one go.
  EXPECT_EQ(one.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(one.substr(one.size() - 8), "\x1b[?2026l");
  // The cell size known, the image has the terminal's own pixels (800 x 500).
  EXPECT_NE(one.find("\x1b[1;1H\x1b_Ga=T,f=100,q=2,C=1,i=1,"), std::string::npos);
  EXPECT_EQ(frame(), "");
  canvasSetPixel(10, 10, 1);
  std::string two = frame();
  // Image numbers alternate between frames: the first picture was 1, its successor is 2. With one
  // number for both, the old image could not stay up until the new one has arrived.
  size_t sent = two.find("i=2,");
  size_t gone = two.find("\x1b_Ga=d,d=I,q=2,i=1\x1b\\");
  ASSERT_NE(sent, std::string::npos);
  ASSERT_NE(gone, std::string::npos);
  EXPECT_LT(sent, gone) << "the new image is up before the old one goes";
  EXPECT_EQ(two.find("\x1b[2J"), std::string::npos) << "no clearing between images";
  // Leaving the canvas takes the image away.
  consoleTextMode();
  std::string three = frame();
  EXPECT_NE(three.find("\x1b_Ga=d,d=I,q=2,i=2\x1b\\"), std::string::npos);
  // Not known: the terminal scales the image to the console's cells.
  gConsole.canvasMode = true;
  // The presenter is started afresh below, so the image is number 1 again; without a cell size the
  // command carries 80 columns and 25 rows for the terminal to scale to.
  caps.cellW = caps.cellH = 0;
  startPresenter(40, 120, caps);
  EXPECT_NE(frame().find("\x1b_Ga=T,f=100,q=2,C=1,c=80,r=25,i=1,"), std::string::npos);
  gConsole.canvasMode = false;
}

TEST(TermPresent, SixelGoesToTheTopLeftAndNeverScrolls) {
  for (int rows : {25, 40}) {
    consoleReset();
    drawSampleCanvas(7);
    TermCaps caps{};
    caps.sixel = true;
    caps.cellW = 9;
    caps.cellH = 18;
    startPresenter(rows, 80, caps);
    ASSERT_EQ(presenterCanvasMode(&gP), GFX_SIXEL);
    std::string f = frame();
    size_t image = f.find("\x1bP");
    ASSERT_NE(image, std::string::npos);
    // At 25 rows the image ends 6 pixels into the last row.
    EXPECT_NE(f.find(rows == 25 ? "\"1;1;720;438#" : "\"1;1;720;450#"), std::string::npos) << rows;
    size_t home = f.find("\x1b[1;1H");
    // Also fails when the cursor move is missing, since npos is not less than any position.
    ASSERT_LT(home, image);
    // The cursor move is 6 bytes long, so this is what stands between it and the image: nothing,
    // or the switch of mode 80.
    std::string between = f.substr(home + 6, image - home - 6);
    EXPECT_TRUE(between == "" || between == "\x1b[?80h") << between;
    // After the image the cursor is put somewhere on purpose, not left where the image ended.
    size_t end = f.find("\x1b\\", image);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(f.find("\x1b[1;1H", end), std::string::npos);
    // With 25 rows the image reaches the terminal's last row and mode 80 is switched on; with rows
    // to spare below it the switch must not be sent.
    EXPECT_EQ(f.find("\x1b[?80h") != std::string::npos, rows == 25) << rows;
  }
  gConsole.canvasMode = false;
}

// What tmux makes of a frame: each passthrough string replaced by what it carries (its
// doubled ESCs single again). `outside` gets the bytes that tmux itself takes.
std::string throughTmux(const std::string& f, std::string* outside) {
  static const std::string kOpen = "\x1bPtmux;";
  std::string s;
  outside->clear();
  size_t i = 0;
  while (i < f.size()) {
    if (f.compare(i, kOpen.size(), kOpen) != 0) {
      s += f[i];
      *outside += f[i++];
      continue;
    }
    i += kOpen.size();
    for (;;) {
      // An EXPECT does not leave the function, and ASSERT cannot be used in one that returns a
      // value, so the next line returns by hand to keep the reads in range.
      EXPECT_LT(i + 1, f.size()) << "a passthrough string without its end";
      if (i + 1 >= f.size()) return s;
      if (f[i] == 0x1b && f[i + 1] == 0x1b) {
        s += '\x1b';
        i += 2;
      } else if (f[i] == 0x1b) {
        EXPECT_EQ(f[i + 1], '\\') << "a lone ESC inside a passthrough string";
        i += 2;
        break;
      } else {
        s += f[i++];
      }
    }
  }
  return s;
}

TEST(TermPresent, InsideTmuxGraphicsGoThroughItsPassthrough) {
  // Each step's frame with the passthrough on, unwrapped as tmux does, is the frame the
  // terminal gets directly; tmux itself is handed no image and no image command.
  for (GraphicsMode mode : {GFX_KITTY, GFX_SIXEL}) {
    // 25 rows bring in the mode 80 switch, which must pass through tmux as well; 40 rows do
    // without it.
    for (int rows : {25, 40}) {
      std::string direct[4], wrapped[4];
      for (bool passthrough : {false, true}) {
        consoleReset();
        // Same seed in both rounds, so the direct and the wrapped frames show the same picture.
        drawSampleCanvas(9);
        TermCaps caps{};
        caps.kittyGraphics = mode == GFX_KITTY;
        caps.sixel = mode == GFX_SIXEL;
        caps.cellW = 9;
        caps.cellH = 18;
        caps.passthrough = passthrough;
        startPresenter(rows, 80, caps);
        ASSERT_EQ(presenterCanvasMode(&gP), mode);
        std::string* f = passthrough ? wrapped : direct;
        f[0] = frame();
        canvasSetPixel(10, 10, 1);
        f[1] = frame();  // the image replaced
        consoleTextMode();
        f[2] = frame();  // back to text: a kitty image is taken down
        gConsole.canvasMode = true;
        presenterInvalidate(&gP);
        f[3] = frame();  // repainted in full (as after a resize)
      }
      for (int step = 0; step < 4; step++) {
        std::string what = std::string(graphicsName(mode)) + " rows " + std::to_string(rows) + " step " +
                           std::to_string(step);
        std::string outside;
        EXPECT_EQ(throughTmux(wrapped[step], &outside), direct[step]) << what;
        EXPECT_EQ(outside.find("\x1b_"), std::string::npos) << what;
        EXPECT_EQ(outside.find("\x1bP"), std::string::npos) << what;
        EXPECT_EQ(outside.find("?80"), std::string::npos) << what;
        // Guards against a passthrough that does nothing, which would satisfy the equality above.
        // Step 2 with sixel is left out because going back to text needs no graphics command
        // there, so the two frames may be equal.
        if (step != 2 || mode == GFX_KITTY) {
          EXPECT_NE(wrapped[step], direct[step]) << what;
        }
      }
    }
  }
  gConsole.canvasMode = false;
}

TEST(TermPresent, PassthroughStringNeedsRoom) {
  char buf[24];
  TermOut out;
  outInit(&out, buf, sizeof buf);
  outStr(&out, "ab\x1b_Gx\x1b\\");
  // The second argument is where wrapping starts, so "ab" stays outside. The result takes 2 + 7
  // for the opening + 8 for the 6 bytes with both ESCs doubled + 2 for the end = 19 of the 24
  // bytes.
  outWrapPassthrough(&out, 2);
  EXPECT_FALSE(out.overflow);
  EXPECT_EQ(std::string(out.data, out.len), "ab\x1bPtmux;\x1b\x1b_Gx\x1b\x1b\\\x1b\\");
  // Wrapping would need 7 + 8 + 2 = 17 bytes and there are 10: the overflow is reported and the
  // length stays at the 6 bytes written before.
  outInit(&out, buf, 10);
  outStr(&out, "\x1b_Gx\x1b\\");
  outWrapPassthrough(&out, 0);
  EXPECT_TRUE(out.overflow) << "no room: nothing half-wrapped is sent";
  EXPECT_EQ(out.len, 6u);
}

TEST(TermPresent, OuterTerminalCountsOnceItsDeviceAttributesAreIn) {
  TermCaps tmux{};
  tmux.da1Seen = true;
  tmux.da1Count = 1;
  tmux.colors256 = true;
  tmux.cellW = 16;  // tmux's guess
  tmux.cellH = 32;
  TermCaps outer{};
  for (const char* reply : {"\x1b_Gi=31;OK\x1b\\", "\x1b[6;18;9t", "\x1b[4;450;720t"})
    capsTakeReply(&outer, reply, static_cast<int>(strlen(reply)));
  TermCaps caps = tmux;
  EXPECT_FALSE(capsTakeOuter(&caps, outer)) << "no device attributes yet: maybe not the outer terminal";
  EXPECT_FALSE(caps.passthrough);
  const char* da1 = "\x1b[?62;c";
  // The device attributes come last among the answers here, and only with them does capsTakeOuter
  // accept what was gathered.
  capsTakeReply(&outer, da1, static_cast<int>(strlen(da1)));
  EXPECT_TRUE(capsTakeOuter(&caps, outer));
  EXPECT_TRUE(caps.passthrough);
  EXPECT_TRUE(caps.kittyGraphics);
  // Replaces tmux's guess of 16 x 32 with the reported size; the answer names the height first,
  // 18, then the width, 9.
  EXPECT_EQ(caps.cellW, 9);
  EXPECT_EQ(caps.cellH, 18);
  EXPECT_EQ(caps.areaW, 0) << "the outer window's area is not the pane's";
  EXPECT_FALSE(caps.truecolor) << "tmux draws the text: its colours count";
  EXPECT_TRUE(caps.colors256);
  EXPECT_FALSE(capsTakeOuter(&caps, outer)) << "nothing new";
  // xterm: sixel in its attributes, its largest image.
  TermCaps xterm{};
  for (const char* reply : {"\x1b[?2;0;1000;1000S", "\x1b[?63;1;2;4;6;9;15;16;22;28c"})
    capsTakeReply(&xterm, reply, static_cast<int>(strlen(reply)));
  // Starts again from tmux's own capabilities, so nothing taken from the first outer terminal
  // remains.
  caps = tmux;
  EXPECT_TRUE(capsTakeOuter(&caps, xterm));
  EXPECT_TRUE(caps.sixel);
  EXPECT_FALSE(caps.kittyGraphics);
  EXPECT_EQ(caps.gfxW, 1000);
  EXPECT_EQ(caps.cellW, 16) << "the outer terminal did not tell its cell size";
}

TEST(TermPresent, ImageSizeFitsWhatTheTerminalDraws) {
  const struct {
    GraphicsMode mode;
    // Zero means that the terminal did not tell the value. Columns come before rows here, while
    // startPresenter takes rows first.
    int cols, rows, cellW, cellH, areaW, areaH, gfxW, gfxH;
    // With sixel and no spare row below, the height stops 6 pixels into the last text row, still a
    // multiple of 6: for 13-pixel cells 24 * 13 + 6 = 318 instead of 325. The width is at least
    // that of 80 columns and grows towards 640 if the terminal is wide enough, then is cut to the
    // largest image: 80 * 13 = 1040 becomes 1000.
    int w, h;
  } cases[] = {
      // xterm, 6 x 13 cells: 480 wide (merged by OR), 6 rows into the last text row.
      {GFX_SIXEL, 80, 25, 6, 13, 0, 0, 480, 325, 480, 318},
      {GFX_SIXEL, 80, 26, 6, 13, 0, 0, 0, 0, 480, 325},       // a row to spare
      {GFX_SIXEL, 120, 40, 6, 13, 0, 0, 720, 520, 640, 325},  // room for the canvas's own width
      {GFX_SIXEL, 100, 25, 6, 13, 0, 0, 0, 0, 600, 318},      // some of it
      {GFX_SIXEL, 80, 25, 12, 24, 0, 0, 0, 0, 960, 582},
      {GFX_SIXEL, 80, 25, 13, 27, 0, 0, 1000, 675, 1000, 654},  // xterm's largest image
      {GFX_SIXEL, 80, 25, 8, 8, 0, 0, 0, 0, 640, 198},          // rows merged too
      // The cell size from the text area, or from the sixel geometry.
      {GFX_SIXEL, 80, 25, 0, 0, 480, 325, 0, 0, 480, 318},
      {GFX_SIXEL, 80, 25, 0, 0, 0, 0, 480, 325, 480, 318},
      // kitty draws the last row whole and has no largest image.
      {GFX_KITTY, 80, 25, 9, 18, 0, 0, 0, 0, 720, 450},
      {GFX_KITTY, 80, 25, 6, 13, 0, 0, 1000, 1000, 480, 325},
      {GFX_KITTY, 80, 25, 0, 0, 0, 0, 0, 0, 640, 400},  // unknown: the terminal scales it
  };
  for (const auto& c : cases) {
    TermCaps caps{};
    caps.cellW = c.cellW;
    caps.cellH = c.cellH;
    caps.areaW = c.areaW;
    caps.areaH = c.areaH;
    caps.gfxW = c.gfxW;
    caps.gfxH = c.gfxH;
    startPresenter(c.rows, c.cols, caps);
    int w = 0, h = 0;
    presenterImageSize(&gP, c.mode, &w, &h);
    EXPECT_EQ(w, c.w) << c.cols << "x" << c.rows << " cells of " << c.cellW << "x" << c.cellH;
    EXPECT_EQ(h, c.h) << c.cols << "x" << c.rows << " cells of " << c.cellW << "x" << c.cellH;
  }
}

TEST(TermPresent, CanvasScreenIsBlackOutsideTheImage) {
  for (GraphicsMode mode : {GFX_SIXEL, GFX_BRAILLE}) {
    consoleReset();
    drawSampleCanvas(3);
    TermCaps caps{};
    caps.sixel = mode == GFX_SIXEL;
    // With 24-bit colour black arrives as RGB 0, 0, 0, which the check below can test without a
    // palette.
    caps.truecolor = true;
    caps.cellW = 6;
    caps.cellH = 13;
    startPresenter(40, 120, caps);
    ASSERT_EQ(presenterCanvasMode(&gP), mode);
    Vt vt(40, 120);
    vt.feed("\x1b[47m\x1b[2J");  // the terminal's own background, light
    vt.feed(frame());
    int light = 0;
    for (int r = 1; r <= 40; r++)
      for (int c = 1; c <= 120; c++) {
        VTermColor bg = vt.cell(r, c).bg;
        // An indexed colour also counts as light, since it would depend on the terminal's own
        // palette.
        if (!VTERM_COLOR_IS_RGB(&bg) || bg.rgb.red + bg.rgb.green + bg.rgb.blue != 0) light++;
      }
    EXPECT_EQ(light, 0) << graphicsName(mode);
  }
  gConsole.canvasMode = false;
}

TEST(TermPresent, GraphicsSettingForcesTheMode) {
  TermCaps caps{};
  caps.kittyGraphics = true;
  caps.sixel = true;
  caps.cellW = 8;
  caps.cellH = 16;
  startPresenter(25, 80, caps);
  EXPECT_EQ(presenterCanvasMode(&gP), GFX_KITTY);
  caps.kittyGraphics = false;
  // Changed without a restart: the mode is worked out from the current capabilities at each call.
  gP.caps = caps;
  EXPECT_EQ(presenterCanvasMode(&gP), GFX_SIXEL);
  const struct {
    const char* value;
    GraphicsMode mode;
  } settings[] = {{"kitty", GFX_KITTY}, {"sixel", GFX_SIXEL}, {"braille", GFX_BRAILLE},
                  {"halfblock", GFX_HALFBLOCK}, {"auto", GFX_AUTO}, {"Sixel", GFX_AUTO}, {"", GFX_AUTO}, {nullptr, GFX_AUTO}};
  for (const auto& s : settings) {
    EXPECT_EQ(graphicsSetting(s.value), s.mode) << (s.value ? s.value : "(unset)");
    gP.forced = graphicsSetting(s.value);
    // Before the answers are in, nothing is refused.
    EXPECT_EQ(presenterCanvasMode(&gP), s.mode == GFX_AUTO ? GFX_SIXEL : s.mode);
    EXPECT_FALSE(presenterForcedRefused(&gP));
  }
}

TEST(TermPresent, ForcedModesThatCannotWorkGiveWay) {
  enum Terminal { KITTY, XTERM_VT340, XTERM_PLAIN, QUIET_SIXEL, LINUX, NO_CELL_SIZE };
  const struct {
    Terminal terminal;
    GraphicsMode forced, shown;
  } cases[] = {
      {XTERM_VT340, GFX_KITTY, GFX_SIXEL},      // no answer to the kitty query
      {XTERM_PLAIN, GFX_KITTY, GFX_BRAILLE},
      {KITTY, GFX_SIXEL, GFX_KITTY},            // kitty shows no sixel
      {XTERM_PLAIN, GFX_SIXEL, GFX_BRAILLE},    // refuses the sixel query, lists no sixel
      {QUIET_SIXEL, GFX_SIXEL, GFX_SIXEL},      // says nothing either way: the setting stands
      {NO_CELL_SIZE, GFX_SIXEL, GFX_BRAILLE},   // no size to draw the image at
      {LINUX, GFX_BRAILLE, GFX_HALFBLOCK},      // no braille in the console's fonts
      {KITTY, GFX_BRAILLE, GFX_BRAILLE},
      {XTERM_VT340, GFX_HALFBLOCK, GFX_HALFBLOCK},
  };
  for (const auto& c : cases) {
    TermCaps caps{};
    // Marks the terminal's answers as complete; from here on a missing capability counts against a
    // forced mode.
    caps.da1Seen = true;
    caps.cellW = 6;
    caps.cellH = 13;
    switch (c.terminal) {
      // Each terminal differs from the defaults above in what it answered. QUIET_SIXEL sets
      // nothing: neither sixel nor a refusal is known, and that keeps the forced mode.
      case KITTY: caps.kittyGraphics = true; break;
      case XTERM_VT340: caps.sixel = true; break;
      case XTERM_PLAIN: caps.sixelRefused = true; break;
      case QUIET_SIXEL: break;
      case LINUX: caps.linuxConsole = true; break;
      case NO_CELL_SIZE: caps.sixel = true; caps.cellW = caps.cellH = 0; break;
    }
    startPresenter(25, 80, caps);
    gP.forced = c.forced;
    EXPECT_EQ(presenterCanvasMode(&gP), c.shown) << c.terminal << " " << graphicsName(c.forced);
    EXPECT_EQ(presenterForcedRefused(&gP), c.shown != c.forced) << c.terminal << " " << graphicsName(c.forced);
  }
  // BOXFOLIO_GRAPHICS, else its old name PFCHART_GRAPHICS.
  const struct {
    // The first name wins when it has a value. An empty string counts as not set and lets the
    // older name through.
    const char *boxfolio, *pfchart, *counts;
  } names[] = {{"sixel", "braille", "sixel"}, {nullptr, "braille", "braille"},
               {"", "braille", "braille"},    {"kitty", nullptr, "kitty"},
               {nullptr, nullptr, nullptr}};
  for (const auto& n : names) {
    const char* v = graphicsVariable(n.boxfolio, n.pfchart);
    EXPECT_STREQ(v ? v : "(unset)", n.counts ? n.counts : "(unset)");
  }
}

TEST(TermPresent, AnswersOfTheTerminal) {
  const struct {
    const char* reply;
    // Sixel is attribute 4 after the leading class number, so "?62;4;22c" has it and "?4c" does
    // not. For the mode report, states 1 and 2 mean that synchronized updates can be switched; 0
    // and 4 mean they cannot.
    bool kitty, sixel, sync, keyboard, da1;
    int cellW, cellH;
  } cases[] = {
      {"\x1b[?62;4;22c", false, true, false, false, true, 0, 0},
      {"\x1b[?65;1;9c", false, false, false, false, true, 0, 0},
      {"\x1b[?4c", false, false, false, false, true, 0, 0},  // class 4, no attributes
      {"\x1b_Gi=31;OK\x1b\\", true, false, false, false, false, 0, 0},
      {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", false, false, false, false, false, 0, 0},
      {"\x1b[?2026;2$y", false, false, true, false, false, 0, 0},
      {"\x1b[?2026;1$y", false, false, true, false, false, 0, 0},
      {"\x1b[?2026;0$y", false, false, false, false, false, 0, 0},
      {"\x1b[?2026;4$y", false, false, false, false, false, 0, 0},
      {"\x1b[?0u", false, false, false, true, false, 0, 0},
      {"\x1b[6;20;10t", false, false, false, false, false, 10, 20},
      {"\x1b[6;0;0t", false, false, false, false, false, 0, 0},
      {"\x1b[4;500;800t", false, false, false, false, false, 0, 0},
      {"\x1b[?2;0;480;325S", false, false, false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    // Fresh for each reply, so a field that the reply does not concern must still hold its initial
    // value.
    TermCaps caps{};
    capsTakeReply(&caps, c.reply, static_cast<int>(strlen(c.reply)));
    // Skips the leading ESC, so that a failure message does not send a control sequence to the
    // terminal running the tests.
    std::string what = c.reply + 1;
    EXPECT_EQ(caps.kittyGraphics, c.kitty) << what;
    EXPECT_EQ(caps.sixel, c.sixel) << what;
    EXPECT_EQ(caps.sync, c.sync) << what;
    EXPECT_EQ(caps.kittyKeyboard, c.keyboard) << what;
    EXPECT_EQ(caps.da1Seen, c.da1) << what;
    EXPECT_EQ(caps.cellW, c.cellW) << what;
    EXPECT_EQ(caps.cellH, c.cellH) << what;
  }
}

TEST(TermPresent, AnswersAboutColoursAndPixels) {
  const struct {
    const char* reply;
    // 24-bit colour counts only if the colour 1, 2, 3 is read back, with colons or semicolons; a
    // palette entry in its place means the terminal mapped it. An answer for palette entry 255
    // shows 256 colours.
    bool truecolor, colors256, sixelRefused;
    // The two reports order their numbers differently: the text area names height then width, so
    // "4;325;480" is 480 wide, while the graphics size names the width first, so "1000;675" is
    // 1000 wide.
    int areaW, areaH, gfxW, gfxH;
  } cases[] = {
      // The 24-bit colour read back: xterm, kitty, and a terminal that maps it (mlterm).
      {"\x1bP1$r0;38:2::1:2:3m\x1b\\", true, false, false, 0, 0, 0, 0},
      {"\x1bP1$r38:2:1:2:3m\x1b\\", true, false, false, 0, 0, 0, 0},
      {"\x1bP1$r0;38;2;1;2;3m\x1b\\", true, false, false, 0, 0, 0, 0},
      {"\x1bP1$r0;38;5;16m\x1b\\", false, false, false, 0, 0, 0, 0},
      {"\x1bP0$r\x1b\\", false, false, false, 0, 0, 0, 0},
      {"\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\", false, true, false, 0, 0, 0, 0},
      {"\x1b]4;255;rgb:eeee/eeee/eeee\x07", false, true, false, 0, 0, 0, 0},
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", false, false, false, 0, 0, 0, 0},
      {"\x1b[4;325;480t", false, false, false, 480, 325, 0, 0},
      {"\x1b[?2;0;1000;675S", false, false, false, 0, 0, 1000, 675},
      {"\x1b[?2;3S", false, false, true, 0, 0, 0, 0},     // xterm without sixel
      {"\x1b[?1;3;0S", false, false, false, 0, 0, 0, 0},  // colour registers: not asked
  };
  for (const auto& c : cases) {
    TermCaps caps{};
    capsTakeReply(&caps, c.reply, static_cast<int>(strlen(c.reply)));
    std::string what = c.reply + 1;
    EXPECT_EQ(caps.truecolor, c.truecolor) << what;
    EXPECT_EQ(caps.colors256, c.colors256) << what;
    EXPECT_EQ(caps.sixelRefused, c.sixelRefused) << what;
    EXPECT_EQ(caps.areaW, c.areaW) << what;
    EXPECT_EQ(caps.areaH, c.areaH) << what;
    EXPECT_EQ(caps.gfxW, c.gfxW) << what;
    EXPECT_EQ(caps.gfxH, c.gfxH) << what;
  }
}

}  // namespace
