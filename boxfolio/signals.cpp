// boxfolio/signals.cpp: `boxfolio signals`.
#include "boxfolio/signals.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxfolio/output.h"
#include "boxfolio/pricetext.h"
#include "common/report.h"

namespace {

// A price as a JSON number: null when it is no finite number (an objective counted past the
// largest double), which JSON cannot write.
void appendJsonPrice(std::string* out, double price, int decimals) {
  if (std::isfinite(price)) appendPrice(out, price, decimals);
  else out->append("null");
}

// The answer decides whether an event gets a target, a status and a done time. For other kinds
// JSON leaves those members out, while CSV keeps three empty fields so that each line has the
// header's ten.
bool isObjective(const pnf::Event& e) {
  return e.kind == pnf::EventKind::BullishObjective || e.kind == pnf::EventKind::BearishObjective;
}

// What names an event beyond its kind: a signal's pattern, a line's kind.
const char* eventDetail(const pnf::Event& e) {
  // Signals and trend lines carry a name of their own. An objective falls through to "", which
  // leaves its pattern field empty.
  if (e.kind == pnf::EventKind::BuySignal || e.kind == pnf::EventKind::SellSignal) return pnf::patternName(e.pattern);
  if (e.kind == pnf::EventKind::LineStart || e.kind == pnf::EventKind::LineBreak) return pnf::lineKindName(e.line);
  return "";
}

// An objective's price has no level of its own: the decimals of the level it came nearest.
int priceDecimals(const pnf::Chart& chart, double price) {
  // A percent scale has no level for a price of zero or below, which an objective counted
  // downwards can reach, so four decimals are given without asking levelDown. Written as !(price >
  // 0), the test catches a NaN too.
  if (chart.scale.kind == pnf::ScaleKind::Percent && !(price > 0)) return 4;
  return levelDecimals(chart.scale, pnf::levelDown(chart.scale, price));
}

// Columns are indexed from 0 inside and numbered from 1 in the output, so index 4 is written as 5.
// NO_INDEX appends nothing, which leaves an event without a source an empty CSV field; the JSON
// branch tests the source itself and writes null.
void appendColumnNumber(std::string* out, size_t column) {
  if (column != pnf::NO_INDEX) appendInt(out, static_cast<int64_t>(column) + 1);
}

// The fields of the status, in order, as (name, value) pairs; a value "" is no value.
std::vector<std::pair<std::string, std::string>> statusFields(const ChartedInput& input, const pnf::Analysis& a) {
  // The list grows with what the chart holds: the row count at least, the last row's time and
  // close once there are rows, and the rest once there is a column. v is scratch shared by the
  // fields and must be cleared before each reuse, since the append functions add to what is there.
  const pnf::Chart& chart = input.chart;
  std::vector<std::pair<std::string, std::string>> f;
  std::string v;
  f.push_back({"rows", std::to_string(chart.rows)});
  // Without rows chart.last is no real row and chart.rows - 1 would be -1, so both are left alone.
  if (chart.rows) {
    appendRowTime(&v, input, chart.rows - 1, chart.last.time);
    f.push_back({"last_time", v});
    v.clear();
    appendShortest(&v, chart.last.close);
    f.push_back({"last_close", v});
  }
  // Rows alone need not make a column, as when the prices never leave the first box. Everything
  // below reads columns.back() or the reverse level, so it has to stay behind this test.
  if (!a.hasColumn) return f;
  const pnf::Column& last = chart.columns.back();
  f.push_back({"column", std::to_string(chart.columns.size())});
  f.push_back({"direction", last.rising ? "X" : "O"});
  f.push_back({"boxes", std::to_string(last.boxes())});
  v.clear();
  appendLevelPrice(&v, chart.scale, last.end());
  f.push_back({last.rising ? "top" : "bottom", v});
  // a.signal is an index into a.events, not a column number. The price written below is that of
  // the level that gave the signal, not of the last close.
  if (a.signal != pnf::NO_INDEX) {
    const pnf::Event& s = a.events[a.signal];
    f.push_back({"signal", s.kind == pnf::EventKind::BuySignal ? "buy" : "sell"});
    v.clear();
    appendRowTime(&v, input, s.row, s.time);
    f.push_back({"signal_since", v});
    f.push_back({"signal_pattern", pnf::patternName(s.pattern)});
    v.clear();
    appendLevelPrice(&v, chart.scale, s.level);
    f.push_back({"signal_price", v});
    f.push_back({"signal_column", std::to_string(s.column + 1)});
  } else {
    f.push_back({"signal", "none"});
  }
  if (a.line.kind != pnf::LineKind::None) {
    f.push_back({"line", pnf::lineKindName(a.line.kind)});
    v.clear();
    appendLevelPrice(&v, chart.scale, a.line.lastLevel);
    f.push_back({"line_price", v});
    v.clear();
    appendLevelPrice(&v, chart.scale, a.line.nextLevel);
    f.push_back({"line_next_price", v});
  } else {
    f.push_back({"line", "none"});
  }
  v.clear();
  // Several targets share one value with spaces between them, as in "3100 3250", so that the CSV
  // status row still has two fields. With none open the value is empty.
  for (size_t i = 0; i < a.openObjectives.size(); i++) {
    const pnf::Event& o = a.events[a.openObjectives[i]];
    if (i) v.push_back(' ');
    appendPrice(&v, o.target, priceDecimals(chart, o.target));
  }
  f.push_back({"open_objectives", v});
  v.clear();
  appendLevelPrice(&v, chart.scale, a.reverseLevel);
  f.push_back({"reverse_price", v});
  v.clear();
  // The distance from the last close: in the decimals of the close or of the level, the more.
  std::string close;
  appendShortest(&close, chart.last.close);
  const size_t dot = close.find('.');
  // Counts the digits behind the point: "101.25" has its dot at 3 and a length of 6, so 6 - 3 - 1
  // = 2.
  const int closeDecimals = dot == std::string::npos ? 0 : static_cast<int>(close.size() - dot - 1);
  const int levelPlaces = levelDecimals(chart.scale, a.reverseLevel);
  // A close with 2 decimals against a level with 0 gives a distance with 2. The cap of 8 holds
  // only where the close has more decimals than the level; the level's own count is used as it is.
  appendPrice(&v, a.reverseDistance, closeDecimals > levelPlaces ? (closeDecimals > 8 ? 8 : closeDecimals) : levelPlaces);
  f.push_back({"reverse_distance", v});
  return f;
}

// Where an objective was met or cancelled: the time of the box that did it, as its row's file
// wrote it.
void appendDoneTime(std::string* out, const ChartedInput& input, const pnf::Event& e) {
  const pnf::Chart& chart = input.chart;
  // boxAt is asked only for a column that exists and a level within its bottom and top. It yields
  // the run that drew the box, whose row gives the time in the file's own form; otherwise the
  // plain doneTime is written, with no row to take a form from.
  if (e.doneColumn < chart.columns.size()) {
    const pnf::Column& c = chart.columns[e.doneColumn];
    if (e.doneLevel >= c.bottom && e.doneLevel <= c.top) {
      appendRunTime(out, input, pnf::boxAt(chart, c, e.doneLevel));
      return;
    }
  }
  appendTime(out, e.doneTime);
}

}  // namespace

void appendReadablePrice(std::string* out, double price, int decimals) {
  char buf[PRICE_TEXT_MAX];
  const char* end = putPrice(buf, price, decimals);
  const char* p = buf;
  // The sign goes out first. Left in place, it would stop the digit scan below at once and no
  // separators would be set.
  if (*p == '-') out->push_back(*p++);
  // The whole part ends at the decimal point or the exponent.
  const char* whole = p;
  while (whole < end && *whole >= '0' && *whole <= '9') whole++;
  for (const char* q = p; q < whole; q++) {
    // A comma goes in wherever a multiple of three digits remains: in 2650.5 the 6 has three
    // digits left from itself on, giving 2,650.5. q > p keeps 650 from becoming ,650.
    if (q > p && (whole - q) % 3 == 0) out->push_back(',');
    out->push_back(*q);
  }
  // The fraction or exponent is copied ungrouped.
  out->append(whole, end);
}

// A one-line digest of what statusFields lists in full. It has no ChartedInput, so the signal's
// time is written from the time alone rather than through its row.
std::string statusLine(const pnf::Chart& chart, const pnf::Analysis& a) {
  if (!a.hasColumn) return "";
  std::string s;
  if (a.signal != pnf::NO_INDEX) {
    const pnf::Event& e = a.events[a.signal];
    s += e.kind == pnf::EventKind::BuySignal ? "buy signal since " : "sell signal since ";
    appendTime(&s, e.time);
    s += " (";
    s += pnf::patternName(e.pattern);
    s += " at ";
    appendReadablePrice(&s, e.price, levelDecimals(chart.scale, e.level));
    s += ")";
  } else {
    s += "no signal yet";
  }
  if (a.line.kind != pnf::LineKind::None) {
    s += "; ";
    s += pnf::lineKindName(a.line.kind);
    s += " at ";
    appendReadablePrice(&s, pnf::levelPrice(chart.scale, a.line.lastLevel), levelDecimals(chart.scale, a.line.lastLevel));
  }
  if (!a.openObjectives.empty()) {
    // Just the first open objective is named here; statusFields writes them all.
    const pnf::Event& o = a.events[a.openObjectives.front()];
    s += "; objective ";
    appendReadablePrice(&s, o.target, priceDecimals(chart, o.target));
  }
  s += "; reverses at ";
  appendReadablePrice(&s, a.reversePrice, levelDecimals(chart.scale, a.reverseLevel));
  return s;
}

std::string signalsDocument(const ChartedInput& input, const pnf::Analysis& a, const BoxRequest& request, bool json) {
  const pnf::Chart& chart = input.chart;
  std::string out;
  if (json) {
    // The head leaves the JSON object open: events and status are added as further members, and
    // the brace at the end of this function closes it.
    appendJsonChartHead(&out, input);
    out += ",\"events\":[\n";
  } else {
    out += "time,column,event,pattern,level,price,source,target,status,done\n";
  }
  bool first = true;
  for (const pnf::Event& e : a.events) {
    // A sinceDate of 0 means no bound. The filter touches the listed events alone: the status
    // finds its signal by index in a.events, so a signal older than --since still shows there.
    // Skipping before first is cleared keeps the commas right.
    if (request.sinceDate && pnf::timeDate(e.time) < request.sinceDate) continue;
    const int decimals = levelDecimals(chart.scale, e.level);
    if (json) {
      // The separator is written before each event but the first one listed, because JSON allows
      // no comma after the last.
      out += first ? "{\"time\":\"" : ",\n{\"time\":\"";
      appendRowTime(&out, input, e.row, e.time);
      out += "\",\"column\":";
      appendColumnNumber(&out, e.column);
      out += ",\"event\":\"";
      out += pnf::eventKindName(e.kind);
      out += "\",\"pattern\":\"";
      out += eventDetail(e);
      out += "\",\"level\":";
      appendInt(&out, e.level);
      out += ",\"price\":";
      appendJsonPrice(&out, e.price, decimals);
      out += ",\"source\":";
      if (e.source != pnf::NO_INDEX) appendColumnNumber(&out, e.source);
      else out += "null";
      if (isObjective(e)) {
        out += ",\"target\":";
        appendJsonPrice(&out, e.target, priceDecimals(chart, e.target));
        out += ",\"status\":\"";
        out += pnf::objectiveStatusName(e.status);
        out += "\",\"done\":";
        // An open objective has no done time: null here, an empty field in CSV.
        if (e.status != pnf::ObjectiveStatus::Open) {
          out += '"';
          appendDoneTime(&out, input, e);
          out += '"';
        } else {
          out += "null";
        }
      }
      out += "}";
    } else {
      appendRowTime(&out, input, e.row, e.time);
      out += ',';
      appendColumnNumber(&out, e.column);
      out += ',';
      out += pnf::eventKindName(e.kind);
      out += ',';
      out += eventDetail(e);
      out += ',';
      appendInt(&out, e.level);
      out += ',';
      appendPrice(&out, e.price, decimals);
      out += ',';
      if (e.source != pnf::NO_INDEX) appendColumnNumber(&out, e.source);
      out += ',';
      if (isObjective(e)) {
        appendPrice(&out, e.target, priceDecimals(chart, e.target));
        out += ',';
        out += pnf::objectiveStatusName(e.status);
        out += ',';
        if (e.status != pnf::ObjectiveStatus::Open) appendDoneTime(&out, input, e);
      } else {
        // These two commas, with the one written after the source, leave target, status and done
        // empty.
        out += ",,";
      }
      out += '\n';
    }
    first = false;
  }
  if (json) {
    out += "\n]";
    if (request.status) {
      out += ",\"status\":{";
      bool firstField = true;
      // Each status value is written as a JSON string, numbers too, so a reader has to convert
      // "boxes" or "last_close" itself.
      for (const auto& [name, value] : statusFields(input, a)) {
        if (!firstField) out += ',';
        firstField = false;
        appendJsonText(&out, name);
        out += ':';
        appendJsonText(&out, value);
      }
      out += ",\"line_text\":";
      appendJsonText(&out, statusLine(chart, a));
      out += '}';
    }
    out += "}\n";
  } else if (request.status) {
    // After the events, a blank line and the status as field,value rows.
    out += "\nfield,value\n";
    for (const auto& [name, value] : statusFields(input, a)) out += name + "," + value + "\n";
  }
  return out;
}

int signalsMain(int argc, char** argv) {
  BoxRequest request;
  const int status = parseRequest(CMD_SIGNALS, argc, argv, &request);
  // A negative result means go on; zero or above is the exit status of a command already finished.
  if (status >= 0) return status;
  if (request.scale == SCALE_CHART) {
    // chart's own columns are no chart of levels: a reading of them would be on another
    // scale than the one asked for.
    fputs("boxfolio: signals: --scale chart: the signals are read on the library's scales, traditional, fixed:B, "
          "percent:P or atr:N\nboxfolio signals --help tells the options; see boxfolio(1)\n",
          stderr);
    return 2;
  }
  ChartedInput input;
  if (!chartRequest(request, &input)) return 1;
  // The check needs the name of the file that was read, so it follows the load, and it has to
  // precede writeOutput, which could otherwise overwrite the input.
  if (refuseOutputOverInputs("signals", request, input.file)) return 2;
  // A chart without columns is no failure: a note is given and the document is still written, with
  // no signals in it.
  if (input.chart.columns.empty()) noteNoColumns(input);
  pnf::Analysis analysis;
  pnf::analyzeChart(input.chart, &analysis);
  return writeOutput(request.output, signalsDocument(input, analysis, request, wantsJsonOutput(request))) ? 0 : 1;
}
