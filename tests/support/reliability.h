#pragma once
// Helpers of the reliability tests of both programs: a confined working folder per run,
// the DJIA closes in both layouts, the fault sweep, and the key monkey's keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/dates.h"
#include "platform/headless/confine.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "support/mbfbytes.h"

namespace rely {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, the current folder while it lives;
// every file the programs open is confined to it.
struct Workdir {
  std::string path;
  fs::path previous;
  Workdir() {
    previous = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "pfrely-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) abort();
    path = buf.data();
    fs::current_path(path);
    if (fileConfineTo(path.c_str()) != 0) abort();
  }
  ~Workdir() {
    fileCloseAll();
    fileConfineTo(nullptr);
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;
};

inline void put(const std::string& name, const std::string& bytes) {
  fs::path p(name);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string get(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool startsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// ---- the DJIA closes ------------------------------------------------------------------

struct Quote {
  int year, month, day;
  std::string closeText;  // as in the file: "1027.04"
  float close;
};

inline const std::vector<Quote>& djia() {
  static std::vector<Quote> quotes = [] {
    std::vector<Quote> q;
    std::ifstream in(std::string(PF_SOURCE_DIR) + "/data/djia_close_1983-1999.csv");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Quote x{};
      char text[32] = {};
      if (sscanf(line.c_str(), "%d-%d-%d,%31s", &x.year, &x.month, &x.day, text) != 4) continue;
      x.closeText = text;
      x.close = strtof(text, nullptr);
      q.push_back(x);
    }
    return q;
  }();
  return quotes;
}

// The 8-character date text of a quote: " 1/ 3/83".
inline std::string dateText(const Quote& q) {
  char s[16];
  snprintf(s, sizeof s, "%2d/%2d/%02d", q.month, q.day, q.year % 100);
  return s;
}

// Day number in the programs' own calendar.
inline int dayOf(const Quote& q) {
  makeMonthLengths();
  return static_cast<int>(dayFromDate(dateText(q)));
}

inline std::string recordBytes(float high, float low, float close) {
  return mbf(0) + mbf(high) + mbf(low) + mbf(close) + mbf(0) + mbf(0);
}

// The closes from..to (indexes into djia()) as a RANDOM-layout file, the close serving as
// high and low too, each price scaled; zero records in every other slot up to the last.
inline std::string djiaRandom(size_t from, size_t to, float scale = 1.0f) {
  const std::vector<Quote>& q = djia();
  std::string image;
  for (size_t i = from; i < to && i < q.size(); i++) {
    size_t day = static_cast<size_t>(dayOf(q[i]));
    if (image.size() < day * RECORD_LEN) image.resize(day * RECORD_LEN, '\0');
    float p = q[i].close * scale;
    image.replace((day - 1) * RECORD_LEN, RECORD_LEN, recordBytes(p, p, p));
  }
  return image;
}

// The closes from..to as an ASCII-layout file: "date",close,close,close CR LF. With pad,
// each number is preceded by a run of blanks of varying length (the reader skips them), so
// that the lines are long and items fall across the file's buffers at every offset.
inline std::string djiaAscii(size_t from, size_t to, int pad = 0) {
  const std::vector<Quote>& q = djia();
  std::string s;
  for (size_t i = from; i < to && i < q.size(); i++) {
    s += '"';
    s += dateText(q[i]);
    s += '"';
    for (int item = 0; item < 3; item++) {
      s += ',';
      if (pad > 0) s.append(static_cast<size_t>((i * 7 + static_cast<size_t>(item) * 13) % static_cast<size_t>(pad + 1)), ' ');
      s += q[i].closeText;
    }
    s += "\r\n";
  }
  return s;
}

// ---- the fault sweep --------------------------------------------------------------------

inline const char* kindName(int kind) {
  static const char* const names[] = {"open", "read", "write", "close", "canvas"};
  return kind >= 0 && kind < FAULT_KINDS ? names[kind] : "?";
}

// A realistic failure code for the kth operation of a kind.
inline int faultCode(int kind, long long k) {
  static const int open[] = {53, 70, 76, 57};
  static const int read[] = {57, 71};
  static const int write[] = {61, 57};
  static const int close[] = {57, 61};
  static const int canvas[] = {5, 7};
  switch (kind) {
    case FAULT_OPEN: return open[k % 4];
    case FAULT_READ: return read[k % 2];
    case FAULT_WRITE: return write[k % 2];
    case FAULT_CLOSE: return close[k % 2];
    default: return canvas[k % 2];
  }
}

struct Injected {
  int kind;
  long long nth;
  int code;
  bool persistent;
};

inline std::string describe(const Injected& f) {
  return std::string(kindName(f.kind)) + " #" + std::to_string(f.nth) + " fails with " +
         std::to_string(f.code) + (f.persistent ? ", and every one after it" : ", once");
}

// Runs a scenario once clean, counting its operations, then once for every operation of
// every kind given, failing it (once, then from it on). `run` starts the scenario afresh
// (its files included) with the fault, if any, armed by `arm`, and checks the outcome.
// Returns the operations of each kind the clean run made.
struct SweepCounts {
  long long ops[FAULT_KINDS];
  int runs;
};

inline SweepCounts faultSweep(const std::vector<int>& kinds, const std::function<void(const Injected*)>& run,
                              long long stride = 1) {
  SweepCounts counts{};
  run(nullptr);
  for (int k = 0; k < FAULT_KINDS; k++) counts.ops[k] = gFaults.seen[k];
  for (int kind : kinds) {
    for (long long nth = 1; nth <= counts.ops[kind]; nth += (nth <= 64 ? 1 : stride)) {
      for (bool persistent : {false, true}) {
        Injected f{kind, nth, faultCode(kind, nth), persistent};
        SCOPED_TRACE(describe(f));
        run(&f);
        counts.runs++;
        if (::testing::Test::HasFatalFailure()) return counts;
      }
    }
  }
  return counts;
}

inline void arm(const Injected* f) {
  if (f) faultArm(static_cast<FaultKind>(f->kind), f->nth, f->code, f->persistent);
}

// ---- the key monkey ---------------------------------------------------------------------

// A script for headlessType and its length in keys.
struct Keys {
  std::string script;
  int count = 0;
  void add(const std::string& s, int keys = 1) {
    script += s;
    count += keys;
  }
  void addByte(uint8_t b) {
    if (b == '{') add("{{}");
    else if (b != 0) add(std::string(1, static_cast<char>(b)));
  }
};

inline const std::vector<std::string>& extendedNames() {
  static const std::vector<std::string> names = {
      "{Up}", "{Down}", "{Left}", "{Right}", "{Home}", "{End}", "{PgUp}", "{PgDn}", "{Ins}", "{Del}",
      "{F1}", "{F2}", "{F3}", "{F4}", "{F5}", "{F6}", "{F7}", "{F8}", "{F9}", "{F10}", "{F11}", "{F12}"};
  return names;
}

// A random key for a timed press at a step boundary.
inline Key randomTimedKey(std::mt19937& rng, bool arrowsMostly) {
  static const uint8_t arrows[] = {SCAN_UP, SCAN_DOWN, SCAN_LEFT, SCAN_RIGHT};
  int r = static_cast<int>(rng() % 10);
  if (arrowsMostly ? r < 7 : r < 3) return extendedKey(arrows[rng() % 4]);
  if (r < 8) return ordinaryKey(KEY_ESC);
  static const char plain[] = "L/ *9xR\r";
  return ordinaryKey(static_cast<uint8_t>(plain[rng() % (sizeof plain - 1)]));
}

}  // namespace rely

// A count from the environment (the monkey's run counts), or the fallback.
inline int envInt(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : fallback;
}
