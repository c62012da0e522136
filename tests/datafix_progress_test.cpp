// datafix's progress texts reach the terminal before the work they announce, and the
// running record date or number goes on changing while slow storage holds the work up:
// the whole utility on the headless double, every file operation taking seconds, read back
// from the frames the double sent, for every phase (both directions, with and without the
// clean file).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/report.h"
#include "datafix/datafix.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "support/frames.h"
#include "support/reliability.h"

namespace {

using namespace rely;
using frames::at;
using frames::shownDuring;

// What the terminal shows while one file operation takes its time: the first operation
// of `kind` from the nth open on (0: the last operation of `kind` in the run).
struct Shown {
  int fromOpen;
  FaultKind kind;
  int row, col;
  std::string text;
};

// A field that changes as the work goes on (a record date, a record number).
struct Running {
  int row, col, len;
};

struct Phase {
  const char* name;
  bool asciiSource;  // the source is an ASCII-layout file (else RANDOM)
  std::string script;
  std::vector<Shown> shown;
  std::vector<Running> running;
};

int opFrom(int fromOpen, FaultKind kind) {
  int opens = 0, last = -1;
  for (int i = 0; i < headlessFileOps(); i++) {
    FaultKind k = headlessFileOp(i)->kind;
    if (k == FAULT_OPEN) opens++;
    if (k != kind) continue;
    if (fromOpen > 0 && opens >= fromOpen) return i;
    last = i;
  }
  return fromOpen > 0 ? -1 : last;
}

TEST(DatafixProgress, EveryPhaseShowsItsTextsBeforeItsWorkAndKeepsThemRunning) {
  const std::string files = "Source file --> src\\GM.dat   Target file --> dst\\GM.dat";
  const std::string converting = "Converting data for the following date:";
  const std::string lastDate = dateText(djia().back());
  const std::string answers = "GM{Enter}";
  // The day number of 12/31/99 as the screen prints it.
  makeMonthLengths();
  const std::string cleanTo = " " + std::to_string(static_cast<int>(dayFromDate("12/31/99"))) + " ";
  const Phase phases[] = {
      {"ASCII from random",
       false,
       answers + "A{Enter}src{Enter}dst{Enter}1/1/83{Enter}12/31/99{Enter}",
       {
           // The first read of the source, after both files are open.
           {2, FAULT_READ, 14, 5, files},
           {2, FAULT_READ, 15, 8, converting},
           // The flush of the target at the end: the last record's date is up.
           {0, FAULT_WRITE, 15, 49, lastDate},
           {0, FAULT_CLOSE, 15, 49, lastDate},
       },
       {{15, 49, 8}}},
      {"random from ASCII",
       true,
       answers + "R{Enter}src{Enter}dst{Enter}N{Enter}",
       {
           // Opening the target after the clean-file question: its answer is up.
           {1, FAULT_OPEN, 1, 1, "Do you want to create a perfectly clean file first? (Y,N)N "},
           // The first read of the source text, the second file opened.
           {2, FAULT_READ, 11, 5, files},
           {2, FAULT_READ, 13, 8, converting},
           {0, FAULT_CLOSE, 13, 48, lastDate},
       },
       {{13, 48, 8}}},
      {"random from ASCII with a clean file",
       true,
       answers + "R{Enter}src{Enter}dst{Enter}Y{Enter}12/31/99{Enter}",
       {
           // The clean file's first window, read before its first record is written.
           {1, FAULT_READ, 4, 5, "Target --> dst\\GM.dat"},
           {1, FAULT_READ, 4, 38, "Now working on #  1 "},
           {1, FAULT_READ, 5, 38, "Target number is " + cleanTo},
           // Its flush and close: the last record number is up.
           {1, FAULT_CLOSE, 4, 55, cleanTo},
           // Then the conversion, from the third open (the source text) on.
           {3, FAULT_READ, 11, 5, files},
           {3, FAULT_READ, 13, 8, converting},
           {0, FAULT_CLOSE, 13, 48, lastDate},
       },
       {{4, 55, 6}, {13, 48, 8}}},
  };
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    Workdir dir;
    put("src/GM.DAT", phase.asciiSource ? djiaAscii(0, djia().size()) : djiaRandom(0, djia().size()));
    fs::create_directory("dst");
    headlessStart();
    for (FaultKind kind : {FAULT_OPEN, FAULT_READ, FAULT_WRITE, FAULT_CLOSE}) headlessSlowFiles(kind, 2000);
    headlessType(phase.script.c_str());
    ASSERT_EQ(datafixRun(), 0);
    ASSERT_EQ(gFailure.code, 0);
    ASSERT_TRUE(headlessScriptEnded());
    ASSERT_TRUE(fs::exists("dst/GM.DAT"));

    for (const Shown& s : phase.shown) {
      int op = opFrom(s.fromOpen, s.kind);
      ASSERT_GE(op, 0) << frames::kindName(s.kind) << " from open " << s.fromOpen << "\n" << frames::dump();
      EXPECT_EQ(at(shownDuring(op), s.row, s.col, static_cast<int>(s.text.size())), s.text)
          << "during op " << op << " (" << frames::kindName(s.kind) << ")";
    }
    // While the storage holds the work up, the frames of the step boundaries go on: the
    // field shows one value after another.
    for (const Running& r : phase.running) {
      std::set<std::string> values;
      for (int i = 0; i < headlessFileOps(); i++) {
        std::string v = at(shownDuring(i), r.row, r.col, r.len);
        if (v.find_first_not_of(' ') != std::string::npos) values.insert(v);
      }
      EXPECT_GE(values.size(), 3u) << "row " << r.row << ", column " << r.col << "\n" << frames::dump();
    }
  }
}

}  // namespace
