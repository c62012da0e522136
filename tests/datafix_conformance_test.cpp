// Whole runs of datafix on the headless double that check its screens and files against
// the utility's description, in a fresh temporary folder per test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/report.h"
#include "datafix/datafix.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "support/tempdir.h"
#include "support/mbfbytes.h"

namespace {

// A RANDOM-layout file whose only record is day `day`.
std::string oneRecordFile(int day, float high, float low, float close) {
  std::string image(static_cast<size_t>(day - 1) * RECORD_LEN, '\0');
  return image + mbf(0) + mbf(high) + mbf(low) + mbf(close) + mbf(0) +
         mbf(0);
}

std::string answers(const std::string& ticker, const std::string& direction,
                    const std::string& source, const std::string& target) {
  return ticker + "{Enter}" + direction + "{Enter}" + source + "{Enter}" + target + "{Enter}";
}

class DatafixConformance : public ::testing::Test {
 protected:
  void SetUp() override {
    headlessStart();
    datafixReset();
  }
  void TearDown() override { fileCloseAll(); }
  TempDir dir_;
};

// The file row of both directions is printed as the texts "Source file --> ", the source
// prefix, the ticker, ".dat   Target file --> ", the target prefix, the ticker and ".dat",
// each moved whole to the next row when it does not fit into the rest of the current one.
// With a source prefix of 40 characters and the ticker GM the cursor stands at column 63:
// ".dat" alone would fit, ".dat   Target file --> " does not, so it starts the next row.
TEST_F(DatafixConformance, FileRowMovesDatAndTargetTextTogether) {
  const std::string folder = "source_folder_with_a_long_name_01234567";   // 39 characters
  ASSERT_EQ(folder.size() + 1, 40u);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir("dst", 0755), 0);
  struct Case {
    const char* direction;
    std::string source;    // the source file's bytes
    std::string more;      // the answers after the first screen
    int boundary;          // Ctrl+Break after the first record or line
    int fileRow;           // the row of "Source file --> "
    int convertingRow;     // the row of "Converting data for the following date:"
  };
  const Case cases[] = {
      {"A", oneRecordFile(1462, 45, 44, 45), "1/1/87{Enter}1/1/87{Enter}", 7, 14, 15},
      {"R", "\" 1/ 1/87\",45,44,45\r\n", "N{Enter}", 6, 11, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    headlessStart();
    datafixReset();
    std::filesystem::remove("dst/GM.DAT");
    writeBytes(folder + "/GM.DAT", c.source);
    headlessBreakAtBoundary(c.boundary);
    headlessType((answers("GM", c.direction, folder, "dst") + c.more).c_str());
    EXPECT_EQ(datafixRun(), 0);
    EXPECT_EQ(headlessRow(c.fileRow),
              "    Source file --> " + folder + "\\GM" + std::string(18, ' '));
    const std::string next = headlessRow(c.fileRow + 1);
    if (c.convertingRow == c.fileRow + 1) {
      // Direction A: "Converting data..." at column 8 writes over the moved text.
      EXPECT_EQ(next.substr(0, 48), ".dat   Converting data for the following date:  ");
    } else {
      EXPECT_EQ(next, ".dat   Target file --> dst\\GM.dat" + std::string(47, ' '));
    }
  }
}

}  // namespace
