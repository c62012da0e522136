#pragma once
// boxfolio/scan.h: `boxfolio scan`, the point-and-figure state of every ticker of a set of
// files and folders, one row each, with the bullish percent of the set and each ticker's
// relative strength against a benchmark.
#include <cstdint>
#include <string>
#include <vector>

#include "boxfolio/request.h"
#include "pnf/analysis.h"
#include "pnf/pnf.h"

// argv[0] is "scan". Returns the exit status (0 done, 1 a file skipped or the output not
// written, 2 usage).
int scanMain(int argc, char** argv);

// The state of one chart, as a scan's row gives it.
struct ChartSummary {
  int64_t rows = 0;
  pnf::Time lastTime = 0;
  double lastClose = 0;
  pnf::Scale scale;        // the chart's (an atr scale as the fixed box it came to)
  bool hasColumn = false;  // false: no column (nothing below is set but the signal, which is none)
  bool rising = false;     // the current column: X or O
  int64_t boxes = 0;
  pnf::Level columnLevel = 0;  // its top (X) or bottom (O)
  int signal = 0;          // the signal in force: 1 buy, -1 sell, 0 none
  pnf::Time signalTime = 0;
  pnf::Pattern pattern = pnf::Pattern::None;
  pnf::LineKind line = pnf::LineKind::None;  // the trend line in force
  pnf::Level lineLevel = 0;  // its level in the last column
  bool hasObjective = false;
  double objective = 0;    // the latest open objective
  pnf::Level reverseLevel = 0;  // the box that would reverse the current column
};

// From a chart and its analysis. Pure.
ChartSummary summarizeChart(const pnf::Chart& chart, const pnf::Analysis& analysis);

// A signal from sinceDate (YYYYMMDD) on.
inline bool newSignal(const ChartSummary& s, int32_t sinceDate) {
  return s.signal != 0 && pnf::timeDate(s.signalTime) >= sinceDate;
}

// One row of the scan.
struct ScanRow {
  std::string ticker;
  ChartSummary chart;
  bool hasVersus = false;
  ChartSummary versus;  // the relative strength's chart
  bool isNew = false;
};

// The fields of a row, in the order a scan writes them (the rs_ ones with --versus only).
// A field's name is what --sort takes.
const std::vector<const char*>& scanFieldNames(bool versus);
// The field's index, or -1.
int scanFieldIndex(const std::string& name, bool versus);

enum ScanFormat { SCAN_CSV, SCAN_JSON, SCAN_TABLE };
// The rows as a document: CSV with a header, a JSON array of objects, or an aligned table;
// thousands of rows written on up to `threads` threads.
std::string scanDocument(const std::vector<ScanRow>& rows, bool versus, ScanFormat format, int threads = 1);
// The rows ordered by a field (as --sort takes it, "-" first for the largest first): stable,
// the empty values last.
void sortScanRows(std::vector<ScanRow>* rows, const std::string& sortField, bool versus);
