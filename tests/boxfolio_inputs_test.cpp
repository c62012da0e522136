// The inputs of draw, columns and text: a ticker through the settings file (or --folder and
// --layout), a price file in either layout told by its content, a CSV download, standard
// input; and the usage errors and bad inputs, each with its message and exit status, none
// of them touching an output that exists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/boxfolio_run.h"
#include "support/reliability.h"

namespace {

using boxrun::boxfolio;
using boxrun::linesOf;
using rely::djia;
using rely::get;
using rely::put;

const std::string kMsftCsv = std::string(PF_SOURCE_DIR) + "/data/msft_hlc_2000-2001.csv";
const std::string kDowCsv = std::string(PF_SOURCE_DIR) + "/data/djia_close_1983-1999.csv";

std::vector<std::string> args(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The same days reach the same columns by every way in.
TEST(BoxfolioInputs, EveryWayInGivesTheSameColumns) {
  rely::Workdir dir;
  const std::vector<std::string> request = {"--from", "1985-01-01", "--to", "1991-12-31", "--box", "20"};
  // The CSV download itself, by its path and on standard input.
  const boxrun::Run csv = boxfolio(args({"columns", kDowCsv}, request));
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_GT(linesOf(csv.out).size(), 30u);
  EXPECT_EQ(boxfolio(args({"columns", "-"}, request), get(kDowCsv)).out, csv.out);

  // The same closes in the RANDOM layout: through CORVALE, by path, on standard input,
  // through --folder (with and without --layout), and named in small letters.
  put("DATA/DJ.dat", rely::djiaRandom(0, djia().size()));
  put("CORVALE", "\"C:\",\"DATA\\\",\"R\"\r\n");
  EXPECT_EQ(boxfolio(args({"columns", "DJ"}, request)).out, csv.out);
  EXPECT_EQ(boxfolio(args({"columns", "DATA/DJ.dat"}, request)).out, csv.out);
  EXPECT_EQ(boxfolio(args({"columns", "-"}, request), get("DATA/DJ.dat")).out, csv.out);
  put("OTHER/dj.dat", get("DATA/DJ.dat"));
  EXPECT_EQ(boxfolio(args({"columns", "DJ", "--folder", "OTHER"}, request)).out, csv.out);
  EXPECT_EQ(boxfolio(args({"columns", "DJ", "--folder", "OTHER/", "--layout", "random"}, request)).out, csv.out);

  // And in the ASCII layout, in the working folder with no settings file.
  std::remove("CORVALE");
  put("DJ.dat", rely::djiaAscii(0, djia().size()));
  EXPECT_EQ(boxfolio(args({"columns", "DJ"}, request)).out, csv.out);
  EXPECT_EQ(boxfolio(args({"columns", "-"}, request), get("DJ.dat")).out, csv.out);
  // The layout named wrongly reads the file as that layout: nothing like the columns.
  const boxrun::Run wrong = boxfolio(args({"columns", "DJ", "--layout", "random"}, request));
  EXPECT_NE(wrong.out, csv.out);
}

// A series with a high and a low, after 1999: the CSV, and the ASCII file that import
// writes from it, whose two-digit years go on past 2000.
TEST(BoxfolioInputs, DaysAfter1999) {
  rely::Workdir dir;
  boxrun::Run r = boxfolio({"columns", kMsftCsv, "--scale", "chart", "--box", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 21), "2000-09-27,2000-10-18");
  // The last column's last move: in the last week of the series.
  EXPECT_EQ(lines.back().substr(lines.back().size() - 10, 9), "2001-09-2");
  ASSERT_EQ(boxfolio({"import", kMsftCsv, "--ticker", "MSFT"}).status, 0);
  r = boxfolio({"columns", "MSFT", "--scale", "chart", "--box", "2", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"first\":\"2000-09-27\""), std::string::npos);
  EXPECT_NE(r.out.find("\"last\":\"2001-09-2"), std::string::npos);
  // draw and text take it too.
  EXPECT_EQ(boxfolio({"draw", kMsftCsv, "-o", "msft.png"}).status, 0);
  r = boxfolio({"text", "MSFT", "--box", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2001"), std::string::npos);
}

TEST(BoxfolioInputs, UsageErrorsAndBadInput) {
  rely::Workdir dir;
  put("DJ.dat", rely::djiaAscii(0, 300));
  put("CUT.dat", "\" 1/ 3/83\",1,1,1\r\n\" 1/ 4/83\",2,2,2\r\n\" 1/ 5/83\",3,3\r\n");
  put("EMPTY.dat", "");
  put("FLAT.dat", "\" 1/ 3/83\",10,10,10\r\n\" 1/ 4/83\",11,11,11\r\n\" 1/ 5/83\",10,10,10\r\n");
  put("BAD.csv", "Date,Close\n2001-01-02,10\n2001-01-03,ten\n");
  put("keep.png", "an older picture");
  put("PICTURE.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(33, '\x01'));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // the start of the first line on stderr
  } cases[] = {
      {{"draw"}, 2, "boxfolio: draw: no input"},
      {{"draw", "DJ", "--bogus"}, 2, "boxfolio: draw: unknown option '--bogus'"},
      {{"columns", "DJ", "--keys", "left"}, 2, "boxfolio: columns: unknown option '--keys'"},
      {{"text", "DJ", "--format", "csv"}, 2, "boxfolio: text: unknown option '--format'"},
      {{"draw", "DJ", "--box"}, 2, "boxfolio: draw: a value must follow '--box'"},
      {{"draw", "DJ", "--method", "hilo"}, 2, "boxfolio: draw: the method is highlow or close, not 'hilo'"},
      {{"draw", "DJ", "--keys", "left,pgup"}, 2, "boxfolio: draw: the keys are left, right, up and down"},
      {{"draw", "DJ", "--keys", "left,"}, 2, "boxfolio: draw: the keys are left, right, up and down"},
      {{"draw", "DJ", "--format", "gif"}, 2, "boxfolio: draw: the format is png, pbm or svg, not 'gif'"},
      {{"columns", "DJ", "--format", "svg"}, 2, "boxfolio: columns: the format is csv or json, not 'svg'"},
      {{"text", "DJ", "--width", "0"}, 2, "boxfolio: text: the width is a whole number from 1"},
      {{"text", "DJ", "--color", "sometimes"}, 2, "boxfolio: text: the colour is auto, always or never"},
      {{"draw", "DJ", "--from", "2/30/1987"}, 2, "boxfolio: draw: not a date"},
      {{"draw", "DJ", "--from", "1988-01-01", "--to", "1987-01-01"}, 2, "boxfolio: draw: --to comes before --from"},
      {{"draw", "DJ", "GM"}, 2, "boxfolio: draw: one input only; a second one is 'GM'"},
      {{"bogus"}, 2, "boxfolio: unknown command 'bogus'"},
      {{"draw", "GM", "-o", "keep.png"}, 1, "boxfolio: GM.dat (./GM.dat): no price file for the ticker GM (file not found)"},
      {{"draw", "NOWHERE/GM.dat", "-o", "keep.png"}, 1, "boxfolio: NOWHERE/GM.dat: cannot be opened: path not found"},
      {{"draw", "CUT.dat", "-o", "keep.png"}, 1, "boxfolio: CUT.dat:3: the line ends before its date and three prices"},
      {{"draw", "EMPTY.dat", "-o", "keep.png"}, 1, "boxfolio: EMPTY.dat: no trading days"},
      {{"draw", "DJ", "--from", "2001-01-01", "-o", "keep.png"}, 1, "boxfolio: DJ.dat: no trading days from --from to --to"},
      {{"draw", "FLAT.dat", "-o", "keep.png"}, 1, "boxfolio: FLAT.dat: no price changes were detected"},
      {{"draw", "BAD.csv", "-o", "keep.png"}, 1, "boxfolio: BAD.csv:3: "},
      {{"columns", "PICTURE.png"}, 1,
       "boxfolio: PICTURE.png: not a price file: it holds bytes 0, as the RANDOM layout does, but its 49 bytes are no "
       "whole number of 24-byte records"},
      {{"draw", "DJ", "-o", "NOWHERE/dj.png"}, 1, "boxfolio: NOWHERE/dj.png: cannot be written: path not found"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const boxrun::Run r = boxfolio(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.compare(0, c.message.size(), c.message), 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(get("keep.png"), "an older picture");
  }
  // Every subcommand's help, on standard output.
  for (const char* command : {"draw", "columns", "text"}) {
    const boxrun::Run r = boxfolio({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("usage: boxfolio ") + command, 0), 0u) << r.out;
  }
}

// Inputs that are not what they seem: each refused with what it is, never read as nothing.
TEST(BoxfolioInputs, FifosUnreadableSettingsAndFilesOfNoKnownKind) {
  rely::Workdir dir;
  put("notes.txt", "hello world\nsecond line\n");
  put("MSFT.csv", get(kMsftCsv));
  struct Case {
    const char* what;
    void (*make)();
    std::vector<std::string> args;
    std::string message;  // the whole of stderr
  } const cases[] = {
      {"a ticker's price file that is a FIFO", [] { mkfifo("DJ.dat", 0600); }, {"columns", "DJ"},
       "boxfolio: DJ.dat (./DJ.dat): cannot be opened: a FIFO (named pipe), not a file\n"},
      {"a settings file that is a FIFO", [] { mkfifo("CORVALE", 0600); }, {"columns", "DJ"},
       "boxfolio: CORVALE: the settings file cannot be read: a FIFO (named pipe), not a file\n"},
      {"a settings file that is a folder", [] { mkdir("CORVALE", 0700); }, {"text", "DJ"},
       "boxfolio: CORVALE: the settings file cannot be read: a folder, not a file\n"},
      {"neither a price file nor a CSV", [] {}, {"columns", "notes.txt"},
       "boxfolio: notes.txt:1: the header names no Date column (nor Timestamp, Datetime or Time) (it names: "
       "'hello world')\n"},
      {"neither, drawn", [] {}, {"draw", "notes.txt", "-o", "n.png"},
       "boxfolio: notes.txt:1: the header names no Date column (nor Timestamp, Datetime or Time) (it names: "
       "'hello world')\n"},
      {"a CSV whose rows go back and forth", [] { put("bf.csv", "Date,Close\n2001-01-02,1\n2001-01-04,2\n2001-01-03,3\n"); },
       {"columns", "bf.csv"},
       "boxfolio: bf.csv:4: 2001-01-03 comes after 2001-01-04 of line 3, in a file that lists its rows oldest first: "
       "the rows must be in time order, one way or the other\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove("DJ.dat");
    std::remove("CORVALE");
    rmdir("CORVALE");
    c.make();
    const boxrun::Run r = boxfolio(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
}

// One date syntax in the options and in the files: M/D/YY (1950 to 2049) as well.
TEST(BoxfolioInputs, TwoDigitYearsInOptionsAndFiles) {
  rely::Workdir dir;
  put("short.csv", "Date,Close\n12/30/25,10\n12/31/25,20\n1/2/26,10\n1/5/26,30\n1/6/26,10\n");
  put("long.csv", "Date,Close\n2025-12-30,10\n2025-12-31,20\n2026-01-02,10\n2026-01-05,30\n2026-01-06,10\n");
  const boxrun::Run a = boxfolio({"columns", "short.csv", "--scale", "chart", "--box", "1", "--from", "1/1/26"});
  const boxrun::Run b = boxfolio({"columns", "long.csv", "--scale", "chart", "--box", "1", "--from", "2026-01-01"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("2026-01-05"), std::string::npos) << a.out;
  EXPECT_EQ(a.out.find("2025-"), std::string::npos) << a.out;
  // import takes the same forms.
  const boxrun::Run i = boxfolio({"import", "short.csv", "--ticker", "T", "--from", "1/1/26", "--to", "1/5/26"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(i.out.rfind("T: 2 days written, 2026-01-02 to 2026-01-05", 0), 0u) << i.out;
  EXPECT_EQ(get("T.DAT"), "\" 1/ 2/26\",10,10,10\r\n\" 1/ 5/26\",30,30,30\r\n");
}

}  // namespace
