// The platform models and the headless double: console rules, files, keys, canvas.
#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "support/tempdir.h"

// These tests drive the platform's console, file, key and canvas functions in one process and
// check the results through the headless double. Most begin with headlessStart, because the
// console, canvas, keyboard and file channels are global state that is later read back through
// gConsole, gCanvas and the headless query calls. The file tests create a TempDir first, and the
// relative names they use then resolve inside it. Keys reach the code under test by direct press,
// at a chosen step boundary or from a typed script, and armed faults make a chosen host operation
// fail.
TEST(Console, TextThatDoesNotFitStartsOnTheNextRow) {
  headlessStart();
  consoleLocate(3, 75);
  consolePrint("ABCDE");  // fits exactly: columns 75-79... and 80
  EXPECT_EQ(headlessRowAt(3, 75, 5), "ABCDE");
  consoleLocate(4, 78);
  consolePrint("WXYZ");  // 4 characters, 3 columns left: moves to row 5
  EXPECT_EQ(headlessRowAt(4, 78, 3), "   ");
  EXPECT_EQ(headlessRowAt(5, 1, 4), "WXYZ");
  EXPECT_EQ(gConsole.row, 5);
  // The cursor stands just after the last character: 1 + 4 = 5 on the new row.
  EXPECT_EQ(gConsole.col, 5);
  // A text longer than a row wraps where the row ends.
  consoleLocate(7, 1);
  consolePrint(std::string(85, 'q').c_str());
  EXPECT_EQ(headlessRow(7), std::string(80, 'q'));
  // The trailing blank in the expected text shows that only 85 - 80 = 5 characters went over to
  // row 8.
  EXPECT_EQ(headlessRowAt(8, 1, 6), "qqqqq ");
}

TEST(Console, LineEndOnRow24ScrollsRowsOneTo24Only) {
  headlessStart();
  for (int r = 1; r <= 25; r++) {
    consoleLocate(r, 1);
    consolePrint(("row" + std::to_string(r)).c_str());
  }
  // Starting at column 10 makes the return to column 1 visible; the row stays 24 because the text
  // moves up instead of the cursor going down.
  consoleLocate(24, 10);
  consoleLineEnd();
  EXPECT_EQ(gConsole.row, 24);
  EXPECT_EQ(gConsole.col, 1);
  EXPECT_EQ(headlessRowAt(1, 1, 4), "row2");
  EXPECT_EQ(headlessRowAt(23, 1, 5), "row24");
  EXPECT_EQ(headlessRowAt(24, 1, 5), "     ");
  // Row 25 lies outside the scrolled area, so its text must survive.
  EXPECT_EQ(headlessRowAt(25, 1, 5), "row25");
}

TEST(Console, PrintZones) {
  // Zones start at columns 1, 15, 29, 43 and 57, each 14 wide. A zone at 71 would have only 10
  // columns left, so from column 57 on the cursor goes to column 1 of the next row.
  struct Case {
    int fromCol, toRow, toCol;
  } cases[] = {{1, 1, 15}, {14, 1, 15}, {15, 1, 29}, {30, 1, 43}, {56, 1, 57}, {57, 2, 1}, {70, 2, 1}};
  for (const Case& c : cases) {
    headlessStart();
    consoleLocate(1, c.fromCol);
    consoleNextZone();
    EXPECT_EQ(gConsole.row, c.toRow) << "from column " << c.fromCol;
    EXPECT_EQ(gConsole.col, c.toCol) << "from column " << c.fromCol;
  }
}

TEST(Console, ColoursGoWithTheCellsWritten) {
  headlessStart();
  consoleColor(14, 1);
  consoleClear();
  consoleLocate(2, 2);
  // The -1 leaves the background as it was, so the x gets 15 on the 1 set before the clear.
  consoleColor(15, -1);
  consolePrint("x");
  EXPECT_EQ(headlessFg(2, 2), 15);
  EXPECT_EQ(headlessBg(2, 2), 1);
  // The cell beside the x still carries the 14 it got from the clear: a new colour touches nothing
  // already on the screen.
  EXPECT_EQ(headlessFg(2, 3), 14);
  consoleColor(23, -1);  // blinking light grey
  consolePrint("y");
  // The foreground is kept as the full 23, not cut down to 0-15.
  EXPECT_EQ(headlessFg(2, 3), 23);
}

TEST(Files, NamesMapOntoHostFoldersWithoutRegardToCase) {
  TempDir dir;
  writeBytes("Data/Stocks/gm.dat", "x");
  writeBytes("CORVALE", "y");
  char host[4096];
  // The host column is compared for failing names too. In the first case the drive prefix goes,
  // backslashes become slashes, and each part takes the spelling found on disk.
  struct Case {
    const char* name;
    int code;
    const char* host;
  } cases[] = {
      {"C:DATA\\STOCKS\\GM.DAT", 0, "./Data/Stocks/gm.dat"},
      {":data/stocks/Gm.Dat", 0, "./Data/Stocks/gm.dat"},
      {"corvale", 0, "./CORVALE"},
      // A failure leaves the path tried: the folders found, then the rest as named.
      {":IBM.dat", FAIL_FILE_NOT_FOUND, "./IBM.dat"},
      {"C:DATA\\NONE.DAT", FAIL_FILE_NOT_FOUND, "./Data/NONE.DAT"},
      {"MISSING\\GM.DAT", FAIL_PATH_NOT_FOUND, "./MISSING/GM.DAT"},
      {"data\\\\NO\\\\SUCH/GM.DAT", FAIL_PATH_NOT_FOUND, "./Data/NO/SUCH/GM.DAT"},
      {"C:DATA\\STOCKS\\GM.DAT\\X", FAIL_PATH_NOT_FOUND, "./Data/Stocks/GM.DAT/X"},
      {"C:DATA\\STOCKS\\", 0, "./Data/Stocks"},  // the folder (opening it fails with 75)
      {"C:", FAIL_BAD_FILE_NAME, "./"},
      {"\\NO_SUCH_ROOT_FOLDER\\GM.DAT", FAIL_PATH_NOT_FOUND, "/NO_SUCH_ROOT_FOLDER/GM.DAT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapFileName(c.name, false, host, sizeof host), c.code) << c.name;
    EXPECT_STREQ(host, c.host) << c.name;
  }
  // A leading separator means the root.
  ASSERT_EQ(mapFileName((":" + dir.path + "/data/STOCKS/GM.dat").c_str(), false, host, sizeof host), 0);
  EXPECT_EQ(std::string(host), dir.path + "/Data/Stocks/gm.dat");
}

TEST(Files, OpenFailuresNameTheCodeAndTheFile) {
  TempDir dir;
  headlessStart();
  EXPECT_EQ(fileOpenInput(1, "C:NOPE.DAT"), FAIL_FILE_NOT_FOUND);
  // The name reported is the one the caller gave, not the host path it was mapped to.
  EXPECT_STREQ(fileFailureName(), "C:NOPE.DAT");
  EXPECT_EQ(fileOpenRecord(1, "C:NOFOLDER\\GM.DAT"), FAIL_PATH_NOT_FOUND);
  EXPECT_FALSE(fileExists("NOFOLDER"));
  // Both spellings reach the one file.
  ASSERT_EQ(fileOpenOutput(1, "CORVALE"), 0);
  ASSERT_EQ(fileWriteText(1, "abc", 3), 0);
  ASSERT_EQ(fileClose(1), 0);
  ASSERT_EQ(fileOpenInput(2, "corvale"), 0);
  const uint8_t* data = nullptr;
  int len = 0;
  ASSERT_EQ(fileInputSpan(2, &data, &len), 0);
  // Only one byte is demanded, so the test does not depend on how much of the file a single span
  // covers.
  ASSERT_GE(len, 1);
  EXPECT_EQ(data[0], 'a');
  fileCloseAll();
}

TEST(Files, RecordsPastTheEndReadAsZerosAndWritesExtendTheFile) {
  TempDir dir;
  headlessStart();
  ASSERT_EQ(fileOpenRecord(1, "GM.DAT"), 0);  // created when missing
  EXPECT_TRUE(fileExists("GM.DAT"));
  uint8_t rec[RECORD_LEN], back[RECORD_LEN];
  for (int i = 0; i < RECORD_LEN; i++) rec[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(fileWriteRecord(1, 3, rec), 0);
  ASSERT_EQ(fileReadRecord(1, 3, back), 0);
  EXPECT_EQ(memcmp(rec, back, RECORD_LEN), 0);
  // Reading far past the end succeeds with zeros and must not lengthen the file; the size check
  // after the close would show it.
  ASSERT_EQ(fileReadRecord(1, 100000, back), 0);
  for (uint8_t v : back) EXPECT_EQ(v, 0);
  EXPECT_EQ(fileReadRecord(1, 0, back), FAIL_BAD_RECORD_NUMBER);
  ASSERT_EQ(fileClose(1), 0);
  std::string bytes = readBytes("GM.DAT");
  // Record numbers start at 1, so record 3 of 24 bytes occupies offsets 48 to 71 and the file ends
  // at 72.
  ASSERT_EQ(bytes.size(), 72u);
  EXPECT_EQ(bytes.substr(48), std::string(reinterpret_cast<char*>(rec), RECORD_LEN));
  // Many records far apart: every one lands in its place.
  ASSERT_EQ(fileOpenRecord(1, "gm.dat"), 0);
  for (int n = 1; n <= 9000; n += 7) {
    // The mark is the number modulo 256, so record 260 holds 4. Neighbouring records in the loop
    // differ by 7, which exposes one landing in another's place.
    rec[0] = static_cast<uint8_t>(n);
    ASSERT_EQ(fileWriteRecord(1, n, rec), 0);
  }
  ASSERT_EQ(fileClose(1), 0);
  ASSERT_EQ(fileOpenRecord(1, "GM.DAT"), 0);
  for (int n = 1; n <= 9000; n += 7) {
    ASSERT_EQ(fileReadRecord(1, n, back), 0);
    ASSERT_EQ(back[0], static_cast<uint8_t>(n)) << n;
  }
  fileCloseAll();
}

TEST(Files, SameFileIsFoundThroughCaseAndSeparators) {
  TempDir dir;
  writeBytes("A/GM.DAT", "1");
  writeBytes("B/GM.DAT", "2");
  bool same = false;
  ASSERT_EQ(fileSame("C:A\\GM.DAT", "c:./a//gm.dat", &same), 0);
  EXPECT_TRUE(same);
  ASSERT_EQ(fileSame(("C:" + dir.path + "\\A\\GM.DAT").c_str(), "a/gm.dat", &same), 0);
  EXPECT_TRUE(same);
  // The same file name in two different folders must not count as one file.
  ASSERT_EQ(fileSame("C:A\\GM.DAT", "C:B\\GM.DAT", &same), 0);
  EXPECT_FALSE(same);
  ASSERT_EQ(fileSame("A\\NEW.DAT", "a/./new.dat", &same), 0);  // neither exists yet
  EXPECT_TRUE(same);
}

TEST(Files, InjectedFailuresReachTheCallerAsTheirCode) {
  TempDir dir;
  headlessStart();
  // The count runs from the arming: the first open passes and the second fails.
  faultArm(FAULT_OPEN, 2, FAIL_PERMISSION_DENIED);
  EXPECT_EQ(fileOpenOutput(1, "ONE.TXT"), 0);
  EXPECT_EQ(fileOpenOutput(2, "TWO.TXT"), FAIL_PERMISSION_DENIED);
  EXPECT_FALSE(fileExists("TWO.TXT"));
  faultArm(FAULT_WRITE, 1, FAIL_DISK_FULL);
  EXPECT_EQ(fileWriteText(1, "abc", 3), 0);  // buffered: the host is asked at the close
  // A successful write is no proof that the data reached the disk; a caller has to check the
  // result of the close as well.
  EXPECT_EQ(fileClose(1), FAIL_DISK_FULL);
  EXPECT_STREQ(fileFailureName(), "ONE.TXT");
}

// A tiny program: counts steps until a trapped key fires, then waits for an ordinary key.
static Flow tinyProgram(int* stepsDone) {
  armTrap(TRAP_ESC);
  for (int i = 0; i < 100; i++) {
    // PF_TRY leaves the function with any flow other than FLOW_GO, so the step whose boundary sees
    // the trap is not counted.
    PF_TRY(stepBoundary());
    (*stepsDone)++;
  }
  return FLOW_GO;
}

TEST(Headless, KeysAtStepBoundariesAndFromTheScript) {
  headlessStart();
  // Esc comes at the seventh boundary, after six completed steps, hence the 6 expected below.
  headlessKeyAtBoundary(7, ordinaryKey(KEY_ESC));
  int steps = 0;
  EXPECT_EQ(tinyProgram(&steps), FLOW_TRAP);
  EXPECT_EQ(steps, 6);
  TrapKey which;
  ASSERT_TRUE(takeTrapEvent(&which));
  EXPECT_EQ(which, TRAP_ESC);
  // Disarmed, Esc reaches the buffer like any key; a disarmed trap drops its pending event.
  disarmTrap(TRAP_ESC);
  // Boundaries are numbered from the start of the run, so the next one is the present count plus
  // one.
  headlessKeyAtBoundary(headlessBoundaries() + 1, ordinaryKey(KEY_ESC));
  EXPECT_EQ(stepBoundary(), FLOW_GO);
  ASSERT_TRUE(keyWaiting());
  EXPECT_EQ(takeKey().c[0], KEY_ESC);
  armTrap(TRAP_ESC);
  keyboardPress(ordinaryKey(KEY_ESC));
  disarmTrap(TRAP_ESC);
  EXPECT_EQ(stepBoundary(), FLOW_GO);
  // The script: keys arrive when the program waits; then the double presses Ctrl+Break.
  headlessType("x{Up}");
  ASSERT_EQ(waitForKey(true), FLOW_GO);
  EXPECT_EQ(takeKey().c[0], 'x');
  // The trap is armed before the wait that brings Up, so the key comes back as a trap event and
  // not through takeKey.
  armTrap(TRAP_UP);
  EXPECT_EQ(waitForKey(true), FLOW_TRAP);
  ASSERT_TRUE(takeTrapEvent(&which));
  EXPECT_EQ(which, TRAP_UP);
  EXPECT_EQ(waitForKey(true), FLOW_QUIT);
  EXPECT_TRUE(headlessScriptEnded());
}

TEST(Headless, TimedWaitUsesTheVirtualClockAndReadsNoKey) {
  headlessStart();
  headlessType("k");
  // A key already in the buffer neither shortens the timed wait nor is used up by it, and the
  // scripted k stays in the script.
  keyboardPress(ordinaryKey('a'));
  EXPECT_EQ(waitSeconds(5), FLOW_GO);
  EXPECT_EQ(headlessClockMs(), 5000);
  ASSERT_TRUE(keyWaiting());
  EXPECT_EQ(takeKey().c[0], 'a');
  EXPECT_EQ(headlessScriptLeft(), 1);
}

TEST(Canvas, ImagesPlaceByExclusiveOrAndMustLieOnTheCanvas) {
  headlessStart();
  canvasLine(16, 3, 19, 5, 1);
  canvasLine(16, 5, 19, 3, 1);
  Image x;
  ASSERT_EQ(canvasCapture(16, 3, 19, 5, &x), 0);
  EXPECT_EQ(x.width, 4);
  EXPECT_EQ(x.height, 3);
  // The two crossing lines give rows 1001, 0110 and 1001. The leftmost pixel is the highest bit,
  // so the first row is 0x90 and the second 0x60.
  EXPECT_EQ(x.bits[0][0], 0x90);
  EXPECT_EQ(x.bits[1][0], 0x60);
  EXPECT_EQ(x.bits[2][0], 0x90);
  canvasClear();
  // Position 0 is byte-aligned, 5 and 7 make the image straddle two bytes, and 636 is the last
  // that fits (636 + 3 = 639). Row 197 is likewise the lowest for a height of 3.
  for (int xpos : {0, 5, 7, 636}) {
    ASSERT_EQ(canvasXorImage(&x, xpos, 197), 0);
    EXPECT_TRUE(canvasPixel(xpos, 197));
    EXPECT_FALSE(canvasPixel(xpos + 1, 197));
    EXPECT_TRUE(canvasPixel(xpos + 3, 199));
    ASSERT_EQ(canvasXorImage(&x, xpos, 197), 0);  // twice: gone again
    EXPECT_FALSE(canvasPixel(xpos, 197));
  }
  // One step too far on each side: 637 + 3 = 640 and 198 + 2 = 200 are both just off the canvas.
  // Images are refused whole, not clipped as lines are.
  EXPECT_EQ(canvasXorImage(&x, 637, 0), FAIL_ILLEGAL_CALL);
  EXPECT_EQ(canvasXorImage(&x, 0, 198), FAIL_ILLEGAL_CALL);
  EXPECT_EQ(canvasXorImage(&x, -1, 0), FAIL_ILLEGAL_CALL);
  EXPECT_EQ(canvasCapture(630, 190, 640, 199, &x), FAIL_ILLEGAL_CALL);
}

TEST(Canvas, LinesIncludeBothEndsAndClipAtTheEdge) {
  headlessStart();
  canvasLine(10, 10, 20, 14, 1);
  EXPECT_TRUE(canvasPixel(10, 10));
  EXPECT_TRUE(canvasPixel(20, 14));
  int count = 0;
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++) count += canvasPixel(x, y);
  // The line spans columns 10 to 20 and is wider than it is high, so it has one pixel per column,
  // both ends included.
  EXPECT_EQ(count, 11);
  canvasClear();
  EXPECT_EQ(canvasLine(-50, 100, 700, 100, 1), 0);
  EXPECT_TRUE(canvasPixel(0, 100));
  EXPECT_TRUE(canvasPixel(639, 100));
  canvasPutChar(1, 1, 'M');
  // Character cell 1, 1 is the top left corner, with one byte of the glyph for each pixel row;
  // rows 0 and 7 are compared.
  EXPECT_EQ(memcmp(&gCanvas.bits[0][0], fontGlyph('M'), 1), 0);
  EXPECT_EQ(gCanvas.bits[7][0], fontGlyph('M')[7]);
}
