// The free-size cell grid's frames fed to a real terminal emulator (libvterm), whose screen
// is then read back: after every frame it shows the grid, and a frame sends only what changed.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/term_cells.h"
#include "platform/terminal/term_text.h"

namespace {

// Owns vt and frees it once, so copying is deleted; screen is obtained from vt and needs no
// release of its own.
struct Vt {
  VTerm* vt;
  VTermScreen* screen;
  Vt(int rows, int cols) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    feed("\x1b[?7l");  // autowrap off, as the backend sets it
  }
  ~Vt() { vterm_free(vt); }
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;
  void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  void resize(int rows, int cols) { vterm_set_size(vt, rows, cols); }
  VTermScreenCell cell(int row, int col) const {  // 0-based
    VTermScreenCell c;
    vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
    return c;
  }
};

std::vector<char> gStorage(8 << 20);

// Returns the bytes that take a screen from what shown records to grid. Keep one shown with one
// emulator from call to call, since a frame leaves out what is recorded as already drawn. The
// bytes are copied out because the next call writes into gStorage again.
std::string frame(CellShown* shown, const CellGrid& grid, bool truecolor = true) {
  TermOut out;
  outInit(&out, gStorage.data(), gStorage.size());
  cellsFrame(shown, grid, TextOptions{truecolor, false}, &out);
  EXPECT_FALSE(out.overflow);
  return std::string(out.data, out.len);
}

// The emulator shows the grid: every character, foreground, background and attribute.
void expectShows(const Vt& vt, const CellGrid& g, const char* when) {
  for (int r = 0; r < g.rows; r++) {
    for (int c = 0; c < g.cols; c++) {
      const GridCell& want = gridAt(g, r, c);
      const VTermScreenCell have = vt.cell(r, c);
      // libvterm reports an empty cell as character 0, while the grid holds a space there.
      const uint32_t ch = have.chars[0] == 0 ? ' ' : have.chars[0];
      ASSERT_EQ(ch, want.ch) << when << " at " << r << "," << c;
      // Colours are packed as 0xRRGGBB, so 0x22C55E needs red 0x22, green 0xC5 and blue 0x5E.
      // CELL_DEFAULT has to come back as the terminal's own default, not as an RGB value.
      if (want.fg != CELL_DEFAULT) {
        ASSERT_TRUE(VTERM_COLOR_IS_RGB(&have.fg)) << when;
        ASSERT_EQ((uint32_t{have.fg.rgb.red} << 16) | (uint32_t{have.fg.rgb.green} << 8) | have.fg.rgb.blue, want.fg)
            << when << " at " << r << "," << c;
      } else {
        ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&have.fg)) << when << " at " << r << "," << c;
      }
      if (want.bg == CELL_DEFAULT) {
        ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&have.bg)) << when << " at " << r << "," << c;
      }
      ASSERT_EQ(have.attrs.bold != 0, (want.attr & CELL_BOLD) != 0) << when;
      ASSERT_EQ(have.attrs.reverse != 0, (want.attr & CELL_REVERSE) != 0) << when;
    }
  }
}

TEST(TermCells, EveryFrameBringsTheScreenToTheGrid) {
  std::mt19937 rng(7);
  const uint32_t colours[] = {CELL_DEFAULT, 0x22C55E, 0xEF4444, 0x123456};
  const uint32_t chars[] = {' ', 'X', 'O', '1', 0x2502, 0xB7};
  CellGrid g;
  cellGridReset(&g, 30, 90);
  CellShown shown;
  Vt vt(30, 90);
  // Steps 0, 10, 20 and so on change nothing, the remaining multiples of 7 make 2000 random writes
  // over 2700 cells, and the others make 0 to 39. The screen carries over, so an error left by one
  // frame can still show in a later one.
  for (int step = 0; step < 60; step++) {
    // A few cells change (sometimes many, sometimes none).
    const int changes = step % 10 == 0 ? 0 : step % 7 == 0 ? 2000 : static_cast<int>(rng() % 40);
    for (int i = 0; i < changes; i++) {
      GridCell& c = gridAt(&g, static_cast<int>(rng() % 30), static_cast<int>(rng() % 90));
      c = GridCell{chars[rng() % 6], colours[rng() % 4], colours[rng() % 4], static_cast<uint8_t>(rng() % 4)};
    }
    const std::string bytes = frame(&shown, g);
    // Step 0 changes nothing either, but its frame is the first to a new emulator and may have to
    // paint.
    if (changes == 0 && step > 0) {
      EXPECT_TRUE(bytes.empty()) << "an unchanged grid sends nothing";
    }
    vt.feed(bytes);
    expectShows(vt, g, ("step " + std::to_string(step)).c_str());
  }
}

TEST(TermCells, OneChangedCellIsAFewBytes) {
  CellGrid g;
  cellGridReset(&g, 60, 200);
  for (int r = 0; r < 60; r++) gridText(&g, r, 0, "1,234.50 XOXOXOXOXO", 0x9CA3AF, CELL_DEFAULT);
  CellShown shown;
  Vt vt(60, 200);
  vt.feed(frame(&shown, g));
  gridAt(&g, 40, 150) = GridCell{'X', 0x22C55E, CELL_DEFAULT, 0};
  const std::string bytes = frame(&shown, g);
  // A move to row 41, column 151 takes 9 bytes and a 24-bit foreground 17, so 40 is enough for one
  // cell but far below a repaint of 12,000.
  EXPECT_LT(bytes.size(), 40u) << bytes;
  vt.feed(bytes);
  expectShows(vt, g, "after one cell");
  // A run of changes with a short unchanged gap between goes out without a cursor move.
  gridAt(&g, 5, 9) = GridCell{'O', 0x9CA3AF, CELL_DEFAULT, 0};
  gridAt(&g, 5, 12) = GridCell{'O', 0x9CA3AF, CELL_DEFAULT, 0};
  const std::string run = frame(&shown, g);
  vt.feed(run);
  expectShows(vt, g, "after a run");
  // A cursor move ends in H and no text in this grid contains that letter, so counting H counts
  // the moves.
  EXPECT_EQ(std::count(run.begin(), run.end(), 'H'), 1) << run;
}

TEST(TermCells, ANewSizeOrAForgottenScreenRepaintsAll) {
  CellGrid g;
  cellGridReset(&g, 10, 40);
  gridText(&g, 3, 5, "before", 0xEF4444, CELL_DEFAULT, CELL_BOLD);
  CellShown shown;
  Vt vt(10, 40);
  vt.feed(frame(&shown, g));
  // Something else drew over the screen (Ctrl+Z, a tmux window): forgotten, all again.
  vt.feed("\x1b[H\x1b[2Jjunk");
  // Without this the record would still match the grid, the next frame would be empty and the junk
  // would stay.
  cellShownForget(&shown);
  vt.feed(frame(&shown, g));
  expectShows(vt, g, "after forgetting");
  // A bigger window.
  vt.resize(20, 70);
  // shown is not forgotten here, so the frame has to notice the new size by itself.
  cellGridReset(&g, 20, 70);
  gridText(&g, 19, 60, "corner", 0x22C55E, 0x1F2937, CELL_REVERSE);
  vt.feed(frame(&shown, g));
  expectShows(vt, g, "after the resize");
}

TEST(TermCells, ColoursWithoutTrueColour) {
  // The 256-colour cube starts at 16 and counts 36 for a red step, 6 for green and 1 for blue:
  // 0xFF0000 is 16 + 36 * 5 = 196, and 0x22C55E is 16 + 6 * 4 + 1 = 41. The grey 0x808080 falls on
  // the ramp from 232, at 232 + 12 = 244.
  struct Case {
    uint32_t rgb;
    int c256, ansi;
  } const cases[] = {
      {0x000000, 16, 0},  {0xFFFFFF, 231, 15}, {0xFF0000, 196, 9}, {0x00FF00, 46, 10},
      {0x808080, 244, 8}, {0x22C55E, 41, 2},   {0xEF4444, 203, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rgbTo256(c.rgb), c.c256) << std::hex << c.rgb;
    EXPECT_EQ(rgbToAnsi(c.rgb), c.ansi) << std::hex << c.rgb;
  }
  CellGrid g;
  cellGridReset(&g, 2, 10);
  gridText(&g, 0, 0, "X", 0xFF0000, CELL_DEFAULT);
  CellShown shown;
  TermOut out;
  outInit(&out, gStorage.data(), gStorage.size());
  cellsFrame(&shown, g, TextOptions{false, true}, &out);
  EXPECT_NE(std::string(out.data, out.len).find("38;5;196"), std::string::npos);
}

}  // namespace
