// Line-drawing mode on the headless double: whole runs from the chart key loop, keys from
// the script, canvases compared with the chart plus the crosshair and the lines expected.
#include <gtest/gtest.h>

#include <string>

#include "chart/chart.h"
#include "chart/linemode.h"
#include "chart_view_support.h"

using namespace viewtest;

namespace {

class LineModeTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    // A chart with nothing on it but the axis and the header: no low above 0.5.
    setColumns({rising(10, 20), falling(12, 19)}, 9999999, 20);
  }

  // The canvas of the chart alone.
  CanvasCopy plainChart() {
    SetUp();
    EXPECT_EQ(run(""), FLOW_QUIT);
    CanvasCopy c = copyCanvas();
    SetUp();
    return c;
  }

  // An expected canvas is built in gCanvas by canvas operations, from a copy.
  static void begin(const CanvasCopy& from) { memcpy(gCanvas.bits, from.bits, sizeof gCanvas.bits); }
  static void crosshairAt(int x, int y) {
    static Image cross = [] {
      Image img{};
      img.width = img.height = 9;
      const char* rows[9] = {"....#....", "....#....", "....#....", ".........", "###...###",
                             ".........", "....#....", "....#....", "....#...."};
      for (int r = 0; r < 9; r++)
        for (int c = 0; c < 9; c++)
          if (rows[r][c] == '#') img.bits[r][c / 8] |= static_cast<uint8_t>(0x80u >> (c % 8));
      return img;
    }();
    ASSERT_EQ(canvasXorImage(&cross, x, y), 0);
  }
};

// The pixels that differ from the chart alone are the crosshair's, at (x, y).
void expectOnlyCrosshairAt(const CanvasCopy& plain, int x, int y, const std::string& what) {
  CanvasCopy got = copyCanvas();
  memcpy(gCanvas.bits, plain.bits, sizeof gCanvas.bits);
  Image cross{};
  cross.width = cross.height = 9;
  for (int r : {0, 1, 2, 6, 7, 8}) cross.bits[r][0] = 0x08;
  cross.bits[4][0] = 0xE3;
  cross.bits[4][1] = 0x80;
  ASSERT_EQ(canvasXorImage(&cross, x, y), 0) << what;
  CanvasCopy want = copyCanvas();
  auto diff = differences(got, want);
  EXPECT_TRUE(diff.empty()) << what << ": " << diff.size() << " pixels differ, first at (" << (diff.empty() ? 0 : diff[0].first)
                            << ", " << (diff.empty() ? 0 : diff[0].second) << ")";
}

// Compares a run's canvas with the expected one, built in gCanvas since (or with want).
void expectCanvas(const CanvasCopy& got, const std::string& what) {
  auto diff = differences(got, copyCanvas());
  EXPECT_TRUE(diff.empty()) << what << ": " << diff.size() << " pixels differ, first at (" << (diff.empty() ? 0 : diff[0].first)
                            << ", " << (diff.empty() ? 0 : diff[0].second) << ")";
}

std::string repeat(const char* key, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += key;
  return s;
}

TEST_F(LineModeTest, EntryShowsTheCrosshairAtTheCornerAndArrowsMoveByNine) {
  CanvasCopy plain = plainChart();
  struct Case {
    const char* keys;
    int x, y;
  } cases[] = {
      {"L", 0, 0}, {"L{Right}", 9, 0}, {"L{Down}", 0, 9}, {"L{Up}", 0, 0}, {"L{Left}", 0, 0},
      {"L{Right}{Right}{Left}", 9, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(run(c.keys), FLOW_QUIT) << c.keys;
    expectOnlyCrosshairAt(plain, c.x, c.y, c.keys);
    // The arrows moved the crosshair, not the chart: their traps are off in the mode.
    EXPECT_EQ(gView.columnOffset, 0.0f) << c.keys;
    EXPECT_EQ(gView.verticalOffset, 0.0f) << c.keys;
    for (int k = TRAP_UP; k <= TRAP_RIGHT; k++) EXPECT_FALSE(trapArmed(static_cast<TrapKey>(k))) << c.keys;
  }
}

TEST_F(LineModeTest, MoveKeysInTheirOrder) {
  CanvasCopy plain = plainChart();
  const std::string to100 = "4" + repeat("{Right}", 25) + repeat("{Down}", 25) + "9";
  struct Case {
    std::string keys;
    float x, y;      // the cursor
    int drawnX, drawnY;
    float step;
  } cases[] = {  // keys after the "L" that enters the mode
      {"M", 9, 0, 9, 0, 9},                // "M" is Right's scan code as a letter
      {"MMK", 9, 0, 9, 0, 9},              // "K" is Left's
      {"{Down}{Down}H", 0, 18, 0, 18, 9},  // "H" is Up's code, but not an extended key
      {"P", 0, 0, 0, 0, 9},                // nor is "P" Down
      {"mk", 0, 0, 0, 0, 9},               // lower-case letters never move it
      {"{PgDn}", 20, 9, 20, 9, 9},         // 9 x 40/18 across, 9 down
      {"Q", 20, 9, 20, 9, 9},
      {"{PgDn}{End}", 0, 18, 0, 18, 9},
      {"{PgDn}O", 0, 18, 0, 18, 9},
      {"{Down}{Down}{PgDn}{PgDn}{Home}", 20, 27, 20, 27, 9},
      {"{Down}{Down}{PgDn}{PgDn}G", 20, 27, 20, 27, 9},
      {"{Down}{PgUp}", 20, 0, 20, 0, 9},
      {"{Down}I", 20, 0, 20, 0, 9},
      {"3{Right}{Right}", 6, 0, 6, 0, 3},
      {"0{Right}", 9, 0, 9, 0, 9},         // 0 leaves the step alone
      {"3x{Right}", 3, 0, 3, 0, 3},
      {to100, 100, 100, 100, 100, 9},
      {to100 + "5{Home}", 88.888885f, 95, 89, 95, 5},
      {to100 + "5{PgDn}", 111.111115f, 105, 111, 105, 5},
      {repeat("{Right}", 100), 631, 0, 631, 0, 9},
      {repeat("{Right}", 100) + "+", 630, 0, 630, 0, 9},
      {repeat("{Right}", 100) + "++", 0, 0, 0, 0, 9},
      {"+", 630, 0, 630, 0, 9},
      {repeat("{Down}", 30), 0, 191, 0, 191, 9},
      {repeat("{PgDn}", 40), 631, 191, 631, 191, 9},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(run(("L" + c.keys).c_str()), FLOW_QUIT) << c.keys;
    LineModeState m = lineModeState();
    EXPECT_EQ(m.cursorX, c.x) << c.keys;
    EXPECT_EQ(m.cursorY, c.y) << c.keys;
    EXPECT_EQ(m.shownX, c.x) << c.keys;
    EXPECT_EQ(m.cursorStep, c.step) << c.keys;
    expectOnlyCrosshairAt(plain, c.drawnX, c.drawnY, c.keys);
  }
}

TEST_F(LineModeTest, TwoLPressesDrawOneLineBetweenTheCentres) {
  CanvasCopy plain = plainChart();
  // The start at the centre (4, 4); the end at the centre of (27, 18).
  ASSERT_EQ(run("LL{Right}{Right}{Right}{Down}{Down}L"), FLOW_QUIT);
  CanvasCopy got = copyCanvas();
  EXPECT_EQ(lineModeState().lineState, 1.0f);
  EXPECT_EQ(gView.anchorX, 4.0f);
  begin(plain);
  canvasLine(4, 4, 31, 22, 1);
  crosshairAt(27, 18);
  expectCanvas(got, "after the second L");

  // Moving away leaves the whole line, the pixels under the crosshair included.
  SetUp();
  ASSERT_EQ(run("LL{Right}{Right}{Right}{Down}{Down}L{Right}{Right}"), FLOW_QUIT);
  got = copyCanvas();
  begin(plain);
  canvasLine(4, 4, 31, 22, 1);
  crosshairAt(45, 18);
  expectCanvas(got, "after moving away");

  // A third L marks a new start: one pixel at the centre.
  SetUp();
  ASSERT_EQ(run("LL{Right}{Right}{Right}{Down}{Down}L{Right}{Right}{Down}{Down}{Down}L"), FLOW_QUIT);
  got = copyCanvas();
  EXPECT_EQ(lineModeState().lineState, 2.0f);
  begin(plain);
  canvasLine(4, 4, 31, 22, 1);
  canvasSetPixel(49, 49, 1);
  crosshairAt(45, 45);
  expectCanvas(got, "after the third L");
}

TEST_F(LineModeTest, SpacePressesKeepOnlyTheLastLineFromTheAnchor) {
  CanvasCopy plain = plainChart();
  struct Case {
    const char* keys;
    int anchorX, anchorY;
    int endX, endY;  // the crosshair's centre at the last space
    int cursorX, cursorY;
  } cases[] = {
      {"L {Right}{Right}{Down} ", 4, 4, 22, 13, 18, 9},
      {"L {Right}{Right}{Down} {Right}{Right}{Right}{Down} ", 4, 4, 49, 22, 45, 18},
      // An L line drawn after the snapshot vanishes at the next space press; its start
      // point became the anchor, which the space lines share.
      {"L {Right}L{Down}{Down}{Down}L{Right} ", 13, 4, 22, 31, 18, 27},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(run(c.keys), FLOW_QUIT) << c.keys;
    CanvasCopy got = copyCanvas();
    begin(plain);
    canvasSetPixel(4, 4, 1);  // the first anchor, in the snapshot
    canvasLine(c.anchorX, c.anchorY, c.endX, c.endY, 1);
    crosshairAt(c.cursorX, c.cursorY);
    expectCanvas(got, c.keys);
    EXPECT_EQ(lineModeState().chainState, 2.0f) << c.keys;
  }
}

TEST_F(LineModeTest, ResetKeepsTheLastLineLessItsFirstPixel) {
  CanvasCopy plain = plainChart();
  ASSERT_EQ(run("L {Right}{Right}{Down} R"), FLOW_QUIT);
  CanvasCopy got = copyCanvas();
  EXPECT_EQ(currentHandler(), HANDLER_LINE_TRAP);
  EXPECT_EQ(lineModeState().chainState, 1.0f);
  EXPECT_EQ(lineModeState().lineState, 1.0f);
  begin(plain);
  canvasLine(4, 4, 22, 13, 1);
  canvasSetPixel(4, 4, 0);
  crosshairAt(18, 9);
  expectCanvas(got, "after R");

  // The next space anchors anew (its snapshot holds the old line) and switches the trap
  // off; the following one draws from the new anchor.
  SetUp();
  ASSERT_EQ(run("L {Right}{Right}{Down} R{Down}{Down} {Right} "), FLOW_QUIT);
  got = copyCanvas();
  EXPECT_EQ(currentHandler(), HANDLER_NONE);
  begin(plain);
  canvasLine(4, 4, 22, 13, 1);
  canvasSetPixel(4, 4, 0);
  canvasSetPixel(22, 31, 1);
  canvasLine(22, 31, 31, 31, 1);
  crosshairAt(27, 27);
  expectCanvas(got, "after the new anchor");
}

TEST_F(LineModeTest, SlashLeavesTheLinesUntilTheNextDrawing) {
  CanvasCopy plain = plainChart();
  // "/" hides the crosshair and keeps the lines.
  ASSERT_EQ(run("L{Right}L{Down}L/"), FLOW_QUIT);
  CanvasCopy got = copyCanvas();
  begin(plain);
  canvasLine(13, 4, 13, 13, 1);
  expectCanvas(got, "after /");
  // Back in the chart key loop: the arrows are armed again.
  for (int k = TRAP_UP; k <= TRAP_RIGHT; k++) EXPECT_TRUE(trapArmed(static_cast<TrapKey>(k)));

  // An arrow then redraws the chart: every line is gone.
  SetUp();
  ASSERT_EQ(run("{Up}"), FLOW_QUIT);
  CanvasCopy upOnly = copyCanvas();
  SetUp();
  ASSERT_EQ(run("L{Right}L{Down}L {Right} /{Up}"), FLOW_QUIT);
  got = copyCanvas();
  begin(upOnly);
  expectCanvas(got, "after / and Up");
  EXPECT_EQ(currentHandler(), HANDLER_ERROR_STOP);
}

TEST_F(LineModeTest, TheAnchorOutlivesAVisit) {
  // First visit: an L start at (22, 22), then "/"; second visit: R at once clears it.
  ASSERT_EQ(run("L{Down}{Down}{Right}{Right}L/L"), FLOW_QUIT);
  EXPECT_TRUE(canvasPixel(22, 22));
  EXPECT_EQ(gView.anchorX, 22.0f);
  SetUp();
  ASSERT_EQ(run("L{Down}{Down}{Right}{Right}L/LR"), FLOW_QUIT);
  EXPECT_FALSE(canvasPixel(22, 22));
  // A restart clears it: the anchor is (0, 0) again.
  chartReset();
  EXPECT_EQ(gView.anchorX, 0.0f);
  EXPECT_EQ(gView.anchorY, 0.0f);
}

// Canvas operations that fail while error trapping is off end the program; under the
// line-mode error trap they are reported at the cursor, the program waits for a key (not
// taken), and the operation runs again.
TEST_F(LineModeTest, FailuresUnderTheTrapAreReportedAndRetried) {
  struct Case {
    const char* keys;  // the operation that fails is the last or one before the last
    int fromEnd;       // 0: the last canvas operation of the keys, 1: the one before
    int location;
  } cases[] = {
      {"LR{Down}", 1, 810}, {"LR{Down}", 0, 811}, {"LR", 0, 850},  {"LRL", 0, 820},
      {"LR ", 3, 830},      {"LR ", 2, 831},      {"LR ", 1, 832}, {"LR ", 0, 833},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + std::string(" location ") + std::to_string(c.location));
    // A dry run counts the canvas operations and gives the canvas to expect.
    SetUp();
    ASSERT_EQ(run(c.keys), FLOW_QUIT);
    const long long ops = gFaults.seen[FAULT_CANVAS];
    const uint64_t keys = keysTaken();
    CanvasCopy want = copyCanvas();
    LineModeState wantState = lineModeState();

    SetUp();
    faultArm(FAULT_CANVAS, ops - c.fromEnd, FAIL_ILLEGAL_CALL);
    headlessType(c.keys);
    headlessType("x");  // the key the trap waits for, read by the mode afterwards
    ASSERT_EQ(enterChart(), FLOW_QUIT);
    EXPECT_EQ(keysTaken(), keys + 1);
    // The report, at the cursor where the drawing left it (after "Rev= 3 ").
    char location[16];
    snprintf(location, sizeof location, " %d ", c.location);
    EXPECT_EQ(cellText(1, 22, 3), " 5 ");
    EXPECT_EQ(cellText(1, 25, 4), "    ");
    EXPECT_EQ(cellText(1, 29, 5), location);
    EXPECT_EQ(cellText(1, 43, 27), "  <<<<ERROR NUMBER AND LINE");
    // Apart from the report, the canvas is as if nothing had failed.
    CanvasCopy got = copyCanvas();
    for (int y = 0; y < 8; y++) {
      for (int x = 21 * 8; x < 70 * 8; x++) {
        setPixelOf(&got, x, y, false);
        setPixelOf(&want, x, y, false);
      }
    }
    auto diff = differences(got, want);
    EXPECT_TRUE(diff.empty()) << diff.size() << " pixels differ";
    EXPECT_EQ(lineModeState().cursorX, wantState.cursorX);
    EXPECT_EQ(lineModeState().cursorY, wantState.cursorY);
  }
}

TEST_F(LineModeTest, AStepThatFailsOnEveryRetryEndsTheProgram) {
  ASSERT_EQ(run("LR{Down}"), FLOW_QUIT);
  const long long ops = gFaults.seen[FAULT_CANVAS];
  SetUp();
  faultArm(FAULT_CANVAS, ops - 1, FAIL_ILLEGAL_CALL, true);
  headlessType("LR{Down}xyz");
  EXPECT_EQ(enterChart(), FLOW_FATAL);
  EXPECT_EQ(gFailure.code, FAIL_ILLEGAL_CALL);
  EXPECT_EQ(gFailure.location, 810);
  EXPECT_EQ(cellText(1, 43, 27), "  <<<<ERROR NUMBER AND LINE");  // reported once
  EXPECT_EQ(keysTaken(), 3u);  // "x" was waited for, never taken
}

TEST_F(LineModeTest, WithErrorTrappingOffAFailureEndsTheProgramAtOnce) {
  ASSERT_EQ(run("L{Down}"), FLOW_QUIT);
  const long long ops = gFaults.seen[FAULT_CANVAS];
  SetUp();
  faultArm(FAULT_CANVAS, ops - 1, FAIL_ILLEGAL_CALL);
  headlessType("L{Down}x");
  EXPECT_EQ(enterChart(), FLOW_FATAL);
  EXPECT_EQ(gFailure.location, 810);
  EXPECT_EQ(cellText(1, 22, 8), "        ");  // nothing reported
  EXPECT_EQ(currentHandler(), HANDLER_NONE);

  // The same after a space press switched the trap off again.
  SetUp();
  ASSERT_EQ(run("LR {Down}"), FLOW_QUIT);
  const long long ops2 = gFaults.seen[FAULT_CANVAS];
  SetUp();
  faultArm(FAULT_CANVAS, ops2 - 1, FAIL_ILLEGAL_CALL);
  headlessType("LR {Down}x");
  EXPECT_EQ(enterChart(), FLOW_FATAL);
  EXPECT_EQ(cellText(1, 43, 27), std::string(27, ' '));
}

}  // namespace
