// chart's progress texts reach the terminal before the work they announce: the whole
// program on the headless double with slow storage (every file operation takes seconds),
// in both layouts, read back from the frames the double sent.
#include <gtest/gtest.h>

#include <string>

#include "chart/chart.h"
#include "chart/errors.h"
#include "chart/state.h"
#include "common/report.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "support/frames.h"
#include "support/reliability.h"

namespace {

using namespace rely;
using frames::at;
using frames::firstFrameWith;
using frames::opIndex;
using frames::shownDuring;

const char* const kReading = "READING DATA ---";
const char* const kThinking = "THINKING ABOUT THE DATA ---";

struct Layout {
  const char* name;
  const char* format;
  std::string priceBytes;
  const char* script;
  int lastAnswerRow;  // the row of the reversal answer on the request screen
};

TEST(ChartProgress, TextsAreOnScreenBeforeTheWorkTheyAnnounce) {
  const Layout layouts[] = {
      {"ascii", "A", djiaAscii(0, 2000), "DJ{Enter}10{Enter}3{Enter}", 13},
      {"random", "R", djiaRandom(0, djia().size()), "DJ{Enter}1/1/84{Enter}12/31/90{Enter}25{Enter}3{Enter}", 13},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    Workdir dir;
    put("CORVALE", std::string("\"C:\",\"DATA\\\",\"") + layout.format + "\"\r\n");
    put("DATA/DJ.dat", layout.priceBytes);
    headlessStart();
    for (FaultKind kind : {FAULT_OPEN, FAULT_READ, FAULT_WRITE, FAULT_CLOSE}) headlessSlowFiles(kind, 3000);
    headlessType(layout.script);
    ASSERT_EQ(chartRun(), 0);
    ASSERT_TRUE(gConsole.canvasMode) << "the chart is drawn";
    ASSERT_EQ(gFailure.code, 0);

    // The settings file is opened first, the price file second.
    const int open = opIndex(FAULT_OPEN, 2), close = opIndex(FAULT_CLOSE, 2);
    ASSERT_GE(open, 0) << frames::dump();
    ASSERT_GT(close, open);
    // While the price file opens, the terminal shows the loader's text over the request
    // screen, with the last answer in place and the cursor gone.
    const HeadlessFrame* opening = shownDuring(open);
    ASSERT_NE(opening, nullptr) << frames::dump();
    EXPECT_EQ(at(opening, 24, 30, 16), kReading) << frames::dump();
    EXPECT_EQ(at(opening, layout.lastAnswerRow, 30, 3), " 3 ");
    EXPECT_EQ(at(opening, 8, 5, 24), "Company ticker symbol --");
    // Reading and closing change nothing on screen, so no frame is sent for them.
    for (int i = open; i <= close; i++) EXPECT_EQ(headlessFileOp(i)->frames, headlessFileOp(open)->frames) << i;

    // The engine's text is sent once the file is closed, before the chart replaces it.
    const int64_t thinking = firstFrameWith(24, 30, kThinking);
    ASSERT_GE(thinking, 0) << frames::dump();
    EXPECT_GT(headlessFrame(thinking)->fileOps, close);
    int64_t firstCanvas = -1;
    for (int64_t i = 0; i < headlessFrames() && firstCanvas < 0; i++)
      if (headlessFrame(i)->canvas) firstCanvas = i;
    EXPECT_EQ(firstCanvas, thinking + 1);
    EXPECT_EQ(at(headlessFrame(thinking), 8, 5, 24), "Company ticker symbol --");
  }
}

}  // namespace
