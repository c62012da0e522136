// Whole runs of chart on the headless double, in a fresh temporary folder, for behaviours
// found by reading the program against its description line by line.
#include <gtest/gtest.h>

#include <string>

#include "chart/chart.h"
#include "chart/state.h"
#include "platform/canvas.h"
#include "common/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "support/tempdir.h"

namespace {

class ChartConformance : public ::testing::Test {
 protected:
  void SetUp() override {
    headlessStart();
    chartReset();
  }
  void TearDown() override { fileCloseAll(); }
  int run(const std::string& script) {
    headlessType(script.c_str());
    return chartRun();
  }
  // The row's text from a column to its last non-blank.
  static std::string textFrom(int row, int col) {
    std::string s = headlessRowAt(row, col, CONSOLE_COLS + 1 - col);
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(0, end + 1);
  }
  TempDir dir_;
};

// The confirmation screen prints each label at its place and then the answer after it as
// a text of its own: an answer too long for the rest of the row starts on the next row,
// and the label stays where it was put.
TEST_F(ChartConformance, ConfirmationLabelsStayAtTheirPlacesBeforeALongAnswer) {
  const std::string drive(60, 'D');   // "D...D:" 61 characters, after the label at 8-26
  const std::string folder(58, 'F');  // "\F...F\" 60 characters, after the label at 8-27
  EXPECT_EQ(run(drive + "{Enter}" + folder + "{Enter}R{Enter}"), 0);  // waits at the confirmation
  EXPECT_EQ(textFrom(5, 5), "YOU HAVE ENTERED THE FOLLOWING:");
  EXPECT_EQ(textFrom(7, 8), "DRIVE DATA IS ON =");
  EXPECT_EQ(textFrom(8, 1), drive + ":");
  EXPECT_EQ(textFrom(9, 8), "DATA SUBDIRECTORY =");
  EXPECT_EQ(textFrom(10, 1), "\\" + folder + "\\");
  EXPECT_EQ(textFrom(11, 8), "FILE FORMAT IS RANDOM");
  EXPECT_EQ(textFrom(16, 5), "IS THIS CORRECT?");
}

// A box far smaller than the last digit of the prices leaves a box price unchanged when
// it is added: the column's counting loop would place the same glyph for ever. The column
// ends with that box drawn once, and the chart is complete and answers its keys.
TEST_F(ChartConformance, ABoxTooSmallToMoveThePriceEndsItsColumn) {
  writeBytes("CORVALE", "\":\",\"\",\"A\"\r\n");
  writeBytes("TINY.DAT", "\" 1/ 5/87\",50,50,50\r\n\" 1/ 6/87\",60,60,60\r\n");
  headlessSetBoundaryBudget(1000000);
  EXPECT_EQ(run("TINY{Enter}.0000001{Enter}{Enter}x"), 0);
  EXPECT_LT(headlessBoundaries(), 1000000);  // ended by the script, not by the budget
  EXPECT_EQ(headlessScriptLeft(), 0);         // the chart took the x
  EXPECT_TRUE(gConsole.canvasMode);
  EXPECT_EQ(gColumns.columnCount, 1.0f);
  // The one box it drew: the X glyph at the box of price 50 = basePrice (top row 195).
  EXPECT_TRUE(canvasPixel(52, 195));
  EXPECT_TRUE(canvasPixel(53, 196));
  EXPECT_TRUE(canvasPixel(55, 197));
}

}  // namespace
