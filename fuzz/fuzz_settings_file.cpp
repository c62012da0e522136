// A settings file of any bytes through chart's start-up on the headless double: the three
// items read from it, the request screen answered with Enter, the price file named from
// its drive and folder, loaded in its layout, and charted. Beyond not crashing: every run
// ends by Ctrl+Break (the keys or the step budget ran out) or with a failure whose code has
// a meaning; no value read is longer than 255 characters; the settings file and the price
// files are never changed, and no file is left behind that was not there.
//
// The run happens in a temporary folder to which every open is confined. It holds DATA\GM.dat
// (RANDOM layout) and TEXT\GM.dat (ASCII layout), so that the settings "C:","DATA\","R"
// and "C:","TEXT\","A" reach a chart.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "chart/chart.h"
#include "chart/state.h"
#include "common/report.h"
#include "platform/files.h"
#include "platform/headless/confine.h"
#include "platform/headless/headless.h"
#include "tests/support/mbfbytes.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
  if (!ok) abort();
}

std::string gFolder;
std::string gHome;  // the folder the fuzzer runs in: it writes its corpus there
std::string gRandomFile, gAsciiFile;
std::set<std::string> gFixtures;

void put(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string get(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void removeFolder() {
  std::error_code ec;
  fs::remove_all(gFolder, ec);
}

// Every file that is not one of the fixtures goes (a RANDOM-layout open creates its file).
void sweepFolder() {
  std::error_code ec;
  for (const char* sub : {".", "DATA", "TEXT"}) {
    for (const auto& e : fs::directory_iterator(fs::path(gFolder) / sub, ec)) {
      if (e.is_directory(ec)) continue;
      std::string name = fs::relative(e.path(), gFolder, ec).string();
      if (!gFixtures.count(name)) fs::remove(e.path(), ec);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/pffuzz-settings-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  gFolder = tmpl;
  atexit(removeFolder);
  gHome = fs::current_path().string();
  if (chdir(gFolder.c_str()) != 0) abort();
  fs::create_directory("DATA");
  fs::create_directory("TEXT");
  // 1987: a wave between 20 and 60, weekends empty.
  for (int day = 1462; day <= 1826; day++) {
    float p = 40.0f + 15.0f * std::sin(static_cast<float>(day) / 20.0f);
    bool weekend = day % 7 == 1 || day % 7 == 2;
    if (gRandomFile.size() < static_cast<size_t>(day - 1) * 24) gRandomFile.resize(static_cast<size_t>(day - 1) * 24, '\0');
    gRandomFile += weekend ? std::string(24, '\0') : mbf(0) + mbf(p + 1) + mbf(p - 1) + mbf(p) + mbf(0) + mbf(0);
    char line[64];
    snprintf(line, sizeof line, "\" 1/ 5/87\",%.2f,%.2f,%.2f\r\n", static_cast<double>(p + 1), static_cast<double>(p - 1),
             static_cast<double>(p));
    if (!weekend) gAsciiFile += line;
  }
  put("DATA/GM.dat", gRandomFile);
  put("TEXT/GM.dat", gAsciiFile);
  gFixtures = {"DATA/GM.dat", "TEXT/GM.dat", "CORVALE"};
  if (fileConfineTo(gFolder.c_str()) != 0) abort();
  if (chdir(gHome.c_str()) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string settings(reinterpret_cast<const char*>(data), size);
  if (chdir(gFolder.c_str()) != 0) abort();
  put("CORVALE", settings);
  headlessStart();
  chartReset();
  // Ten times what a chart of the year takes; a drawing whose counting loops no longer
  // move ends by Ctrl+Break when the budget is spent.
  headlessSetBoundaryBudget(2000);
  headlessType("{Enter}{Enter}{Enter}{Enter}{Enter}x");
  int status = chartRun();
  if (status == 0) {
    check(headlessScriptEnded());
    check(gFailure.code == 0);
  } else {
    // The chart error stop (a drawing failure), or an uncaught failure with its report.
    check(status == 1 || status == 3);
    check(gFailure.code != 0 && strcmp(failureMeaning(gFailure.code), "unknown failure") != 0);
  }
  check(gSettings.drive.size() <= 255 && gSettings.folder.size() <= 255 && gSettings.format.size() <= 255);
  fileCloseAll();
  check(get("CORVALE") == settings);
  check(get("DATA/GM.dat") == gRandomFile);
  check(get("TEXT/GM.dat") == gAsciiFile);
  sweepFolder();
  if (chdir(gHome.c_str()) != 0) abort();
  return 0;
}
