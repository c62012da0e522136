// The chart display on the headless double: the glyphs, the drawing with its edge cases,
// the scroll keys with their traps, the chart error stop, and a golden canvas of a real
// chart.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <array>

#include "chart/chart.h"
#include "chart/pfcolumns.h"
#include "chart_view_support.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "support/tempdir.h"

using namespace viewtest;

namespace {

// ---------------------------------------------------------------------------------------
// Drawing

TEST_F(ChartTest, GlyphsAreMadeOnTheFreshCanvas) {
  setColumns({rising(10, 10)}, 10, 10);
  ASSERT_EQ(prepareChart(), FLOW_GO);
  EXPECT_TRUE(gConsole.canvasMode);
  // The two templates, drawn where they are made.
  EXPECT_EQ(patternAt(16, 3, 4, 3), xGlyph());
  EXPECT_EQ(patternAt(63, 3, 4, 4), oGlyph());
  EXPECT_EQ(countPixels(copyCanvas()), 6 + 10);
  // The first drawing clears them; the glyphs placed on the chart are the same.
  setColumns({rising(10, 10), falling(10, 10)}, 10, 10);
  ASSERT_EQ(redrawChart(), FLOW_GO);
  EXPECT_EQ(patternAt(16, 3, 4, 3), std::vector<std::string>(3, "...."));
  EXPECT_EQ(patternAt(52, 195, 4, 3), xGlyph());
  EXPECT_EQ(patternAt(59, 195, 4, 4), std::vector<std::string>({"####", "#..#", "####", "...."}));
}

TEST_F(ChartTest, AxisAndBoxAtBasePrice) {
  setColumns({rising(10, 12), falling(11, 11)}, 10, 12);
  ASSERT_EQ(run(""), FLOW_QUIT);
  // The axis: pixel column 50, rows 4 to 197 (rows 4 to 7 lie in the cell of the "o" of
  // "Box=", written later).
  for (int y = 8; y < CANVAS_H; y++) EXPECT_EQ(canvasPixel(50, y), y <= 197) << y;
  // The box at basePrice (10) has its top row at 195; one box higher is 4 rows up.
  EXPECT_EQ(patternAt(52, 195, 4, 3), xGlyph());
  EXPECT_EQ(patternAt(52, 191, 4, 3), xGlyph());
  EXPECT_EQ(patternAt(52, 187, 4, 3), xGlyph());
  EXPECT_EQ(patternAt(52, 183, 4, 4), std::vector<std::string>(4, "...."));
  EXPECT_EQ(patternAt(59, 191, 4, 4), oGlyph());  // 11 in column 2
  EXPECT_EQ(patternAt(59, 195, 4, 4), std::vector<std::string>({"....", "....", "....", "...."}));
}

TEST_F(ChartTest, ColumnCountsSetOffsetsMarkersAndTheLastPlaces) {
  struct Case {
    int n;
    float startOffset;
    int first;          // the column at pixel column 52
    int last;           // the last column drawn
    int lastLeft;       // its left edge
    const char* marker; // text row 1, columns 50 to 61
  } cases[] = {
      {1, 0, 1, 1, 52, "            "},
      {83, 0, 1, 83, 626, "            "},
      {84, 1, 1, 84, 633, "            "},
      {85, 2, 2, 85, 633, "<---MORE    "},
      {100, 17, 17, 100, 633, "<---MORE    "},
  };
  for (const Case& c : cases) {
    SetUp();
    countedColumns(c.n);
    ASSERT_EQ(run(""), FLOW_QUIT) << c.n;
    EXPECT_EQ(gView.startOffset, c.startOffset) << c.n;
    EXPECT_TRUE(firstColumnIs(c.first)) << c.n;
    EXPECT_EQ(boxesAt(c.lastLeft), c.last % 7 + 1) << c.n;
    EXPECT_EQ(patternAt(c.lastLeft, 195, 4, 3), c.last % 2 ? xGlyph() : std::vector<std::string>({"####", "#..#", "####"}))
        << c.n;
    // Nothing right of the last column.
    for (int x = c.lastLeft + 4; x < CANVAS_W; x++)
      for (int y = 8; y < CANVAS_H; y++) ASSERT_FALSE(canvasPixel(x, y) && x % 21 != 51 % 21) << c.n << " " << x << "," << y;
    EXPECT_EQ(cellText(1, 50, 12), c.marker) << c.n;
  }
}

TEST_F(ChartTest, BothMarkersReadAsOne) {
  countedColumns(100);
  gView.columnOffset = -6;  // columns 11 to 94 of 100
  ASSERT_EQ(run(""), FLOW_QUIT);
  EXPECT_EQ(cellText(1, 50, 12), "<---MORE--->");
  EXPECT_TRUE(firstColumnIs(11));
}

TEST_F(ChartTest, HeaderInNumericPrintForm) {
  struct Case {
    const char* ticker;
    float box, reversal;
    const char* row;  // text row 1, columns 1 to 24
  } cases[] = {
      {"GM", 1, 3, "GM   Box= 1   Rev= 3    "},
      {"IBM", 0.5f, 2, "IBM  Box= .5  Rev= 2    "},
      {"T", 2.5f, 1.5f, "T    Box= 2.5 Rev= 1.5  "},
      {"ABCDEFG", 1, 3, "ABCDEBox= 1   Rev= 3    "},  // a long ticker is covered by "Box="
  };
  for (const Case& c : cases) {
    SetUp();
    gRequest.ticker = c.ticker;
    gRequest.boxSize = c.box;
    gRequest.reversal = c.reversal;
    setColumns({rising(10, 10)}, 9999999, 10);
    ASSERT_EQ(run(""), FLOW_QUIT);
    EXPECT_EQ(cellText(1, 1, 24), c.row) << c.ticker;
  }
}

// The labels and their dots: label text rows and dot pixel rows for each price.
TEST_F(ChartTest, PriceScaleLabelsAndDots) {
  struct Label {
    int price;
    int row;     // text row of the label
    int dotRow;  // pixel row of its dots
  };
  struct Case {
    const char* name;
    float low, high, box;
    std::vector<Label> labels;
    float verticalOffset = 0;
  } cases[] = {
      {"box 1", 10.5f, 30, 1, {{11, 24, 194}, {16, 22, 174}, {21, 19, 154}, {26, 17, 134}}},
      // The label prices step by 0.5 and are rounded up: every whole number.
      {"box 0.1", 10.5f, 14, 0.1f, {{11, 22, 176}, {12, 17, 136}, {13, 12, 96}, {14, 7, 56}}},
      // Whole prices are not moved.
      {"whole low", 10, 20, 1, {{10, 25, 196}, {15, 22, 176}, {20, 20, 156}}},
      // basePrice 11.75: the label at 11 has y = 0, row 25 and its dot on the bottom row.
      {"bottom row", 10.5f, 12, 1, {{11, 25, 199}}, 1.25f},
  };
  for (const Case& c : cases) {
    SetUp();
    gRequest.boxSize = c.box;
    gView.verticalOffset = c.verticalOffset;
    setColumns({falling(1000, 1000), rising(1000, 1000)}, c.low, c.high);  // no box on the canvas
    ASSERT_EQ(run(""), FLOW_QUIT) << c.name;
    CanvasCopy expected{};
    for (int y = 4; y <= 197; y++) setPixelOf(&expected, 50, y, true);
    for (const Label& l : c.labels) {
      std::string text(1, ' ');
      text += std::to_string(l.price) + " ";
      EXPECT_EQ(cellText(l.row, 1, static_cast<int>(text.size())), text) << c.name;
      // N = 2: the run of dots ends at 7 x 2 + 52 = 66, so only x = 51 is drawn.
      setPixelOf(&expected, 51, l.dotRow, true);
    }
    // The text is compared above; the pixels of text row 1 and of the label cells are
    // left out of the pixel comparison.
    CanvasCopy got = copyCanvas();
    for (CanvasCopy* canvas : {&got, &expected}) {
      for (int y = 0; y < CANVAS_H; y++) {
        for (int x = 0; x < CANVAS_W; x++) {
          bool textCell = y < 8;
          for (const Label& l : c.labels) textCell = textCell || (x < 48 && y / 8 + 1 == l.row);
          if (textCell) setPixelOf(canvas, x, y, false);
        }
      }
    }
    auto diff = differences(got, expected);
    EXPECT_TRUE(diff.empty()) << c.name << ": " << diff.size() << " pixels differ, first at " << (diff.empty() ? 0 : diff[0].first)
                              << "," << (diff.empty() ? 0 : diff[0].second);
  }
}

TEST_F(ChartTest, DotsRunTo7NPlus52WhateverIsShown) {
  // N = 10: dots at 51, 72, 93, 114 (122 is the limit).
  countedColumns(10, 10.5f, 11);
  ASSERT_EQ(run(""), FLOW_QUIT);
  for (int x : {51, 72, 93, 114}) EXPECT_TRUE(canvasPixel(x, 194)) << x;
  EXPECT_FALSE(canvasPixel(135, 194));

  // N = 100 with columns 17 to 100 shown: the run reaches the right edge, 51 + 28 x 21.
  SetUp();
  countedColumns(100, 10.5f, 11);
  ASSERT_EQ(run(""), FLOW_QUIT);
  EXPECT_TRUE(canvasPixel(639, 194));
  EXPECT_TRUE(canvasPixel(618, 194));
  EXPECT_FALSE(canvasPixel(638, 194));
}

TEST_F(ChartTest, NoLowAboveHalfDrawsNoLabelOrDot) {
  setColumns({rising(10, 20), falling(12, 19), rising(13, 25)}, 9999999, 25);
  ASSERT_EQ(run(""), FLOW_QUIT);
  CanvasCopy got = copyCanvas();
  for (int x = 0; x < CANVAS_W; x++)
    for (int y = 0; y < 8; y++) setPixelOf(&got, x, y, false);  // the header row
  for (int y = 8; y < CANVAS_H; y++) setPixelOf(&got, 50, y, false);  // the axis
  EXPECT_EQ(countPixels(got), 0);
}

TEST_F(ChartTest, BoxesNearTheTopAndBottomEdges) {
  // After one Up with seriesLow 10.5 and box 1, a box at 15 lands at y = 2: the 4-row O
  // glyph would reach row 200 and is skipped; the X glyph fills rows 197 to 199.
  setColumns({rising(15, 15), falling(15, 15)}, 10.5f, 10.6f);
  ASSERT_EQ(run("{Up}"), FLOW_QUIT);
  EXPECT_EQ(gView.verticalOffset, 5.0f);
  EXPECT_EQ(patternAt(52, 197, 4, 3), xGlyph());
  EXPECT_EQ(patternAt(59, 190, 4, 10), std::vector<std::string>(10, "...."));

  // At the top, right of the header: a box at y = 195 (top row 4) is drawn, an X box at
  // y = 198 (top row 1) is drawn, one at y = 199 is not.
  SetUp();
  gRequest.boxSize = 0.25f;  // y = 4 + 16 (p - 10)
  std::vector<Column> cols(29, rising(1000, 1000));  // columns 1 to 29 far above the canvas
  cols.push_back(rising(21.9375f, 21.9375f));        // y = 195, at x = 255
  cols.push_back(rising(22.125f, 22.125f));          // y = 198, at x = 262
  cols.push_back(rising(22.1875f, 22.1875f));        // y = 199, at x = 269
  setColumns(cols, 10, 10);
  ASSERT_EQ(run(""), FLOW_QUIT);
  EXPECT_EQ(patternAt(255, 4, 4, 3), xGlyph());
  EXPECT_EQ(patternAt(262, 1, 4, 3), xGlyph());
  EXPECT_EQ(patternAt(269, 0, 4, 8), std::vector<std::string>(8, "...."));
}

TEST_F(ChartTest, BoxesFollowTheFloatCountingLoop) {
  // Box 0.1 from 10 to 11: the 4-byte sums 10, 10.1, ... reach 10.999999 as the tenth
  // box and stop below 11.1: eleven boxes, the last drawn at y = 4 + 4 x 10.
  gRequest.boxSize = 0.1f;
  float p = 10;
  int boxes = 0;
  for (; p <= 11.0f; p += 0.1f) boxes++;
  setColumns({rising(10, 11)}, 10, 10);
  ASSERT_EQ(run(""), FLOW_QUIT);
  EXPECT_EQ(boxesAt(52), boxes);
}

// A step boundary follows every glyph, dot, line and text of a drawing, and nothing else.
TEST_F(ChartTest, StepBoundariesFollowEveryDrawingStep) {
  // Columns 1 to 5 hold 2 to 6 boxes: 20 glyphs. Labels 10, 15 and 20, each with the dots
  // at 51 and 72 (the run ends at 7 x 5 + 52 = 87). The axis, and five header texts.
  countedColumns(5, 10, 20);
  ASSERT_EQ(prepareChart(), FLOW_GO);
  ASSERT_EQ(redrawChart(), FLOW_GO);
  EXPECT_EQ(headlessBoundaries(), 1 + 20 + 5 + 3 * 2 + 3);
  // Both markers add one each; boxes and dots off the canvas add none: a column of 4991
  // boxes shows 49, the run of dots to 7 x 100 + 52 shows 29 (51 to 639).
  SetUp();
  countedColumns(100, 10, 20);
  gView.columnOffset = -6;
  std::vector<Column> cols(gColumns.columns + 1, gColumns.columns + 101);
  cols[20] = rising(10, 5000);  // column 21
  setColumns(cols, 10, 20);
  ASSERT_EQ(prepareChart(), FLOW_GO);
  ASSERT_EQ(redrawChart(), FLOW_GO);
  int glyphs = 0;
  for (int c = 11; c <= 94; c++) glyphs += c == 21 ? 49 : c % 7 + 1;
  EXPECT_EQ(headlessBoundaries(), 1 + 2 + glyphs + 5 + 3 * 29 + 3);
}

// ---------------------------------------------------------------------------------------
// Keys

TEST_F(ChartTest, RightMovesTwoColumnsUpToTheLimit) {
  // N = 100: 17, then 19, 21, ..., 97, then 98 at the 41st press, then no further.
  for (int presses = 0; presses <= 43; presses++) {
    SetUp();
    countedColumns(100);
    std::string keys;
    for (int i = 0; i < presses; i++) keys += "{Right}";
    ASSERT_EQ(run(keys.c_str()), FLOW_QUIT);
    int expected = presses <= 40 ? 17 + 2 * presses : 98;
    EXPECT_EQ(firstColumnShown(), static_cast<float>(expected)) << presses;
    EXPECT_TRUE(firstColumnIs(expected)) << presses;
    if (presses >= 41) {
      // Only the last three columns show, at the left edge.
      EXPECT_EQ(boxesAt(52 + 7 * 2), 100 % 7 + 1);
      EXPECT_EQ(boxesAt(52 + 7 * 3), 0);
    }
  }
}

TEST_F(ChartTest, LeftMovesTwoColumnsDownToColumnOne) {
  for (int presses = 0; presses <= 10; presses++) {
    SetUp();
    countedColumns(100);
    std::string keys;
    for (int i = 0; i < presses; i++) keys += "{Left}";
    ASSERT_EQ(run(keys.c_str()), FLOW_QUIT);
    int expected = presses <= 8 ? 17 - 2 * presses : 1;
    EXPECT_EQ(firstColumnShown(), static_cast<float>(expected)) << presses;
    EXPECT_EQ(gView.columnOffset, presses <= 8 ? -2.0f * static_cast<float>(presses) : -16.0f) << presses;
    EXPECT_TRUE(firstColumnIs(expected)) << presses;
    const char* marker = presses == 0 ? "<---MORE    " : presses < 8 ? "<---MORE--->" : "    MORE--->";
    EXPECT_EQ(cellText(1, 50, 12), marker) << presses;
  }
}

TEST_F(ChartTest, LeftAtTheLeftEndRedrawsTheSameChart) {
  countedColumns(40);
  ASSERT_EQ(run(""), FLOW_QUIT);
  CanvasCopy before = copyCanvas();
  int64_t oneDrawing = headlessBoundaries();

  SetUp();
  countedColumns(40);
  ASSERT_EQ(run("{Left}"), FLOW_QUIT);
  EXPECT_EQ(gView.columnOffset, 0.0f);
  EXPECT_TRUE(sameCanvas(copyCanvas(), before));
  EXPECT_EQ(headlessBoundaries(), 2 * oneDrawing);  // drawn again
}

TEST_F(ChartTest, UpAndDownMoveFiveBoxes) {
  struct Case {
    const char* keys;
    float box;
    float offset;
  } cases[] = {
      {"{Up}{Up}{Up}{Up}{Up}", 0.5f, 12.5f},
      {"{Up}", 1, 5},
      {"{Down}{Down}", 1, -10},
      {"{Up}{Down}{Down}", 2, -10},
  };
  for (const Case& c : cases) {
    SetUp();
    gRequest.boxSize = c.box;
    countedColumns(5);
    ASSERT_EQ(run(c.keys), FLOW_QUIT) << c.keys;
    EXPECT_EQ(gView.verticalOffset, c.offset) << c.keys;
  }
  // Up moves the boxes 20 rows down the canvas: the box at 10 + 5 boxes is at row 195.
  SetUp();
  setColumns({rising(10, 20)}, 10, 10);
  ASSERT_EQ(run("{Up}"), FLOW_QUIT);
  EXPECT_EQ(boxesAt(52), 6);  // 15 to 20
  SetUp();
  setColumns({rising(10, 20)}, 10, 10);
  ASSERT_EQ(run("{Down}"), FLOW_QUIT);
  EXPECT_EQ(boxesAt(52), 0);
  EXPECT_EQ(patternAt(52, 175, 4, 3), xGlyph());  // the box at 10, 20 rows higher
}

TEST_F(ChartTest, OtherKeysChangeNothing) {
  countedColumns(100);
  ASSERT_EQ(run(""), FLOW_QUIT);
  CanvasCopy plain = copyCanvas();
  int64_t oneDrawing = headlessBoundaries();

  SetUp();
  countedColumns(100);
  ASSERT_EQ(run("x1{Enter}{Esc}{F1}{Home}"), FLOW_QUIT);
  EXPECT_TRUE(sameCanvas(copyCanvas(), plain));
  EXPECT_EQ(headlessBoundaries(), oneDrawing);  // no drawing after the first
  EXPECT_EQ(keysTaken(), 6u);            // each taken and ignored
  EXPECT_EQ(gView.columnOffset, 0.0f);
  EXPECT_EQ(gView.verticalOffset, 0.0f);
}

TEST_F(ChartTest, SlashRestartsWithTheArrowsDisarmed) {
  countedColumns(10);
  headlessType("/{Up}");
  ASSERT_EQ(enterChart(), FLOW_RESTART);
  for (int k = TRAP_UP; k <= TRAP_RIGHT; k++) EXPECT_FALSE(trapArmed(static_cast<TrapKey>(k)));
  EXPECT_EQ(headlessScriptLeft(), 1);
}

TEST_F(ChartTest, LetterLInEitherCaseEntersLineDrawingMode) {
  for (const char* keys : {"L{Right}", "l{Right}"}) {
    SetUp();
    setColumns({rising(10, 10)}, 9999999, 10);
    ASSERT_EQ(run(""), FLOW_QUIT);
    CanvasCopy plain = copyCanvas();
    SetUp();
    setColumns({rising(10, 10)}, 9999999, 10);
    ASSERT_EQ(run(keys), FLOW_QUIT) << keys;
    // The crosshair moved by 9: its arms around (13, 4) differ from the chart.
    auto diff = differences(copyCanvas(), plain);
    EXPECT_EQ(diff.size(), 12u) << keys;
    EXPECT_EQ(gView.columnOffset, 0.0f) << keys;
  }
}

// Arrow presses during the first drawing wait in the buffer and are ignored afterwards.
TEST_F(ChartTest, ArrowsDuringTheFirstDrawingAreIgnored) {
  countedColumns(100);
  ASSERT_EQ(run(""), FLOW_QUIT);
  int64_t oneDrawing = headlessBoundaries();
  CanvasCopy plain = copyCanvas();

  SetUp();
  countedColumns(100);
  headlessKeyAtBoundary(5, extendedKey(SCAN_LEFT));
  headlessKeyAtBoundary(50, extendedKey(SCAN_UP));
  ASSERT_EQ(enterChart(), FLOW_QUIT);
  EXPECT_EQ(headlessBoundaries(), oneDrawing);
  EXPECT_TRUE(sameCanvas(copyCanvas(), plain));
  EXPECT_EQ(keysTaken(), 2u);
}

// How many step boundaries a whole drawing of the current view passes.
int64_t boundariesOfOneDrawing() {
  int64_t before = headlessBoundaries();
  EXPECT_EQ(redrawChart(), FLOW_GO);
  return headlessBoundaries() - before;
}

// The traps armed while a handler's drawing runs: a press of an armed key abandons it at
// the next step boundary and runs that key's handler; a press of any other arrow lands in
// the buffer and is ignored after the drawing.
TEST_F(ChartTest, KeysArmedDuringEachHandlersDrawing) {
  const struct {
    const char* name;
    const char* script;
    int scan;
    TrapKey trap;
  } keys[] = {{"Up", "{Up}", SCAN_UP, TRAP_UP},
              {"Down", "{Down}", SCAN_DOWN, TRAP_DOWN},
              {"Left", "{Left}", SCAN_LEFT, TRAP_LEFT},
              {"Right", "{Right}", SCAN_RIGHT, TRAP_RIGHT}};
  // armed[handler][key]
  const bool armed[4][4] = {
      {true, false, true, true},    // Up: Up, Left, Right
      {false, true, true, true},    // Down: Down, Left, Right
      {false, false, true, false},  // Left: Left
      {false, false, false, true},  // Right: Right
  };
  for (int h = 0; h < 4; h++) {
    for (int k = 0; k < 4; k++) {
      SCOPED_TRACE(std::string("drawing by ") + keys[h].name + ", press of " + keys[k].name);
      // The first drawing alone.
      SetUp();
      countedColumns(100);
      ASSERT_EQ(prepareChart(), FLOW_GO);
      int64_t first = boundariesOfOneDrawing();

      // The views after the handler alone, and after the handler and the key's handler.
      ViewState handlerOnly, both;
      {
        SetUp();
        countedColumns(100);
        ASSERT_EQ(prepareChart(), FLOW_GO);
        ASSERT_EQ(scrollKey(keys[h].trap), FLOW_GO);
        handlerOnly = gView;
        ASSERT_EQ(scrollKey(keys[k].trap), FLOW_GO);
        both = gView;
      }
      // The drawing of the final view, alone.
      SetUp();
      countedColumns(100);
      ASSERT_EQ(prepareChart(), FLOW_GO);
      gView = armed[h][k] ? both : handlerOnly;
      int64_t last = boundariesOfOneDrawing();
      CanvasCopy finalCanvas = copyCanvas();

      // The whole run: the handler's key from the script, the other key delivered at the
      // tenth boundary of the handler's drawing.
      SetUp();
      countedColumns(100);
      const int64_t at = first + 10;
      headlessType(keys[h].script);
      headlessKeyAtBoundary(at, extendedKey(static_cast<uint8_t>(keys[k].scan)));
      ASSERT_EQ(enterChart(), FLOW_QUIT);
      if (armed[h][k]) {
        EXPECT_EQ(gView.columnOffset, both.columnOffset);
        EXPECT_EQ(gView.verticalOffset, both.verticalOffset);
        // Abandoned at that boundary: the key's handler drew once, from there.
        EXPECT_EQ(headlessBoundaries(), at + last);
        EXPECT_EQ(keysTaken(), 0u);
      } else {
        EXPECT_EQ(gView.columnOffset, handlerOnly.columnOffset);
        EXPECT_EQ(gView.verticalOffset, handlerOnly.verticalOffset);
        // The handler's drawing ran to its end; the key was taken and ignored.
        EXPECT_EQ(headlessBoundaries(), first + last);
        EXPECT_EQ(keysTaken(), 1u);
      }
      EXPECT_TRUE(sameCanvas(copyCanvas(), finalCanvas));
    }
  }
}

TEST_F(ChartTest, HeldUpKeyRestartsTheDrawingWithEveryRepeat) {
  countedColumns(100);
  ASSERT_EQ(prepareChart(), FLOW_GO);
  int64_t first = boundariesOfOneDrawing();
  SetUp();
  countedColumns(100);
  headlessType("{Up}");
  // Repeats at boundaries 5, 10 and 15 of each drawing that follows.
  headlessKeyAtBoundary(first + 5, extendedKey(SCAN_UP));
  headlessKeyAtBoundary(first + 10, extendedKey(SCAN_UP));
  headlessKeyAtBoundary(first + 15, extendedKey(SCAN_UP));
  ASSERT_EQ(enterChart(), FLOW_QUIT);
  EXPECT_EQ(gView.verticalOffset, 20.0f);
  EXPECT_EQ(keysTaken(), 0u);
}

TEST_F(ChartTest, CtrlBreakDuringADrawingEndsAtTheNextBoundary) {
  countedColumns(100);
  headlessBreakAtBoundary(30);
  EXPECT_EQ(enterChart(), FLOW_QUIT);
  EXPECT_EQ(headlessBoundaries(), 30);
}

// A failure while the chart is drawn: the partial chart stays, the program waits for a
// key without taking it, then ends.
TEST_F(ChartTest, FailureWhileDrawingStopsWithThePartialChart) {
  countedColumns(100);
  // Glyphs: 8 canvas operations; the axis is the 9th, then one per box; the 40th fails.
  faultArm(FAULT_CANVAS, 40, FAIL_ILLEGAL_CALL);
  headlessType("Q");
  EXPECT_EQ(enterChart(), FLOW_END);
  EXPECT_EQ(gFailure.code, FAIL_ILLEGAL_CALL);
  EXPECT_EQ(gFailure.location, 720);
  EXPECT_TRUE(keyWaiting());  // the key that ended it is still there
  EXPECT_TRUE(canvasPixel(50, 100));            // the axis stands
  EXPECT_EQ(cellText(1, 1, 2), "  ");           // the header was never written
  EXPECT_EQ(cellText(1, 50, 8), "<---MORE");    // the marker was
  EXPECT_GT(countPixels(copyCanvas()), 194 + 30 * 6);
}

// ---------------------------------------------------------------------------------------
// A real chart: the Dow Jones Industrial Average in 1987, daily closes taken as high and
// low, box 20, reversal 3, compared pixel for pixel with the checked-in canvas.

std::string sourcePath(const char* rel) { return std::string(PF_SOURCE_DIR) + "/" + rel; }

bool loadCloses(const char* path, std::vector<float>* closes) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  std::getline(in, line);  // date,close
  while (std::getline(in, line)) {
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    closes->push_back(std::stof(line.substr(comma + 1)));
  }
  return true;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ChartTest, GoldenCanvasOfTheDow1987) {
  std::vector<float> closes;
  ASSERT_TRUE(loadCloses(sourcePath("tests/golden/djia_close_1987.csv").c_str(), &closes));
  ASSERT_EQ(closes.size(), 253u);
  memset(&gSeries, 0, sizeof gSeries);
  for (size_t i = 0; i < closes.size(); i++) {
    gSeries.rows[i + 1][PRICE_HIGH] = closes[i];
    gSeries.rows[i + 1][PRICE_LOW] = closes[i];
    gSeries.rows[i + 1][PRICE_CLOSE] = closes[i];
  }
  gSeries.rowCount = static_cast<float>(closes.size());
  gSeries.capacity = ASCII_CAPACITY;
  gSeries.made = true;
  gRequest.ticker = "DJIA";
  gRequest.boxSize = 20;
  gRequest.reversal = 3;
  ASSERT_EQ(buildColumns(&gSeries, &gColumns), FLOW_GO);
  ASSERT_EQ(run(""), FLOW_QUIT);

  const std::string golden = sourcePath("tests/golden/djia1987_box20_rev3.pbm");
  const std::string written = std::string(PF_BINARY_DIR) + "/djia1987_box20_rev3.pbm";
  ASSERT_TRUE(headlessWritePbm(written.c_str()));
  if (getenv("PF_UPDATE_GOLDEN")) {
    ASSERT_TRUE(headlessWritePbm(golden.c_str()));
  }
  std::string want = readFile(golden);
  ASSERT_FALSE(want.empty()) << golden;
  EXPECT_TRUE(want == readFile(written)) << "the canvas differs from " << golden << "; see " << written;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Whole runs of chart: a settings file and a price file in a temporary folder, keys typed
// from the request screen on.

namespace {

class WholeChart : public testing::Test {
 protected:
  void SetUp() override {
    headlessStart();
    chartReset();
    std::string folder = dir_.path + "/DATA/";
    for (char& c : folder)
      if (c == '/') c = '\\';
    writeBytes("CORVALE", "\"C:\",\"" + folder + "\",\"A\"\r\n");
  }
  void TearDown() override { fileCloseAll(); }

  // An ASCII price file: one line per (high, low, close).
  static void priceFile(const char* ticker, const std::vector<std::array<float, 3>>& rows) {
    std::string text;
    for (size_t i = 0; i < rows.size(); i++) {
      char line[128];
      snprintf(line, sizeof line, "\" 1/%2d/87\",%.9g,%.9g,%.9g\r\n", static_cast<int>(i % 28) + 1,
               static_cast<double>(rows[i][0]), static_cast<double>(rows[i][1]), static_cast<double>(rows[i][2]));
      text += line;
    }
    writeBytes(std::string("DATA/") + ticker + ".dat", text);
  }
  static int run(const char* keys) {
    headlessType(keys);
    return chartRun();
  }

  TempDir dir_;
};

TEST_F(WholeChart, TheDow1987FromItsPriceFileMatchesTheGoldenCanvas) {
  std::vector<float> closes;
  ASSERT_TRUE(loadCloses(sourcePath("tests/golden/djia_close_1987.csv").c_str(), &closes));
  std::vector<std::array<float, 3>> rows;
  for (float c : closes) rows.push_back({c, c, c});
  priceFile("DJIA", rows);
  EXPECT_EQ(run("djia{Enter}20{Enter}3{Enter}"), 0);
  EXPECT_TRUE(headlessScriptEnded());
  EXPECT_TRUE(gConsole.canvasMode);
  const std::string written = std::string(PF_BINARY_DIR) + "/djia1987_whole_run.pbm";
  ASSERT_TRUE(headlessWritePbm(written.c_str()));
  EXPECT_TRUE(readFile(sourcePath("tests/golden/djia1987_box20_rev3.pbm")) == readFile(written))
      << "the canvas differs from the golden one; see " << written;
}

TEST_F(WholeChart, ScrollLineDrawingAndSlashBackToTheRequestScreen) {
  std::vector<std::array<float, 3>> rows;
  for (int i = 0; i < 200; i++) {  // a zigzag of 8 points: about 50 columns
    float p = 20.0f + static_cast<float>((i % 8) < 4 ? i % 8 : 8 - i % 8) * 2.0f;
    rows.push_back({p + 0.25f, p - 0.25f, p});
  }
  priceFile("GM", rows);
  // The chart, then Up, then line mode ("l" arrives as "L": Caps Lock is on), a line,
  // back to the chart and "/" to the request screen, which waits for a ticker.
  EXPECT_EQ(run("{Enter}1{Enter}1{Enter}{Up}l{Right}L{Down}{Down}L/"), 0);
  EXPECT_TRUE(gConsole.canvasMode);
  EXPECT_EQ(gView.verticalOffset, 5.0f);
  EXPECT_TRUE(canvasPixel(13, 4) && canvasPixel(13, 13) && canvasPixel(13, 22));
  EXPECT_EQ(cellText(1, 1, 1), "G");  // the line runs through the "M" cell
  EXPECT_EQ(cellText(1, 3, 18), "   Box= 1   Rev= 1");

  SetUp();
  priceFile("GM", rows);
  EXPECT_EQ(run("{Enter}1{Enter}1{Enter}{Up}l{Right}L{Down}{Down}L//"), 0);
  EXPECT_FALSE(gConsole.canvasMode);
  EXPECT_EQ(headlessRowAt(8, 5, 24), "Company ticker symbol --");
  for (int k = TRAP_UP; k <= TRAP_RIGHT; k++) EXPECT_FALSE(trapArmed(static_cast<TrapKey>(k)));
  EXPECT_EQ(gView.verticalOffset, 0.0f);  // the restart cleared the view
}

TEST_F(WholeChart, NoPriceChangeShowsTheMessageAndStartsAgainFromTheSettingsFile) {
  const std::vector<std::array<float, 3>> flat = {{10, 9.5f, 10}, {10.5f, 9.75f, 10}, {11, 9, 10}};
  for (size_t rows = 0; rows <= flat.size(); rows++) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    SetUp();
    priceFile("FLAT", std::vector<std::array<float, 3>>(flat.begin(), flat.begin() + static_cast<long>(rows)));
    EXPECT_EQ(run("flat{Enter}{Enter}{Enter}"), 0);
    EXPECT_EQ(headlessClockMs(), 5000);
    // Three opens: the settings file, the price file, and the settings file again.
    EXPECT_EQ(gFaults.seen[FAULT_OPEN], 3);
    EXPECT_FALSE(gConsole.canvasMode);
    EXPECT_EQ(headlessRowAt(8, 5, 24), "Company ticker symbol --");
    EXPECT_EQ(headlessRowAt(8, 30, 4), "    ");  // a fresh request
  }
}

}  // namespace
