// boxfolio/scan.cpp: `boxfolio scan`.
//
// A scan is a map over files and a small reduction. The files are listed first (in the
// order named, a folder's entries by name), then read and charted on --jobs threads, each
// taking the next file by one shared atomic index: files differ in size, so a thread that
// finishes early takes more, and no queue or pool is needed for work known in advance (the
// standard library's threads are enough; a library of work-stealing would add a dependency
// for nothing here). Each thread keeps the buffers of one file (its bytes, its chart, its
// analysis; the rows' times, or the rows where --versus or an atr scale need them) and
// reuses them for the next, and its own tally of the bullish percent; a file
// leaves behind only its row of results, in the slot of its number. So the results, the
// messages and the counts are the same for every number of threads, in the order of the
// files, and the memory does not grow with the files' rows. The main thread waits, writes
// the messages of the files done in order, and shows the progress on a terminal.
#include "boxfolio/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "boxfolio/bullish.h"
#include "boxfolio/charting.h"
#include "boxfolio/output.h"
#include "boxfolio/pricetext.h"
#include "boxfolio/relative.h"
#include "boxfolio/series.h"
#include "common/report.h"

// ---- One chart's summary --------------------------------------------------------------

ChartSummary summarizeChart(const pnf::Chart& chart, const pnf::Analysis& a) {
  ChartSummary s;
  s.scale = chart.scale;
  s.rows = chart.rows;
  s.lastTime = chart.last.time;
  s.lastClose = chart.last.close;
  if (a.signal != pnf::NO_INDEX) {
    const pnf::Event& e = a.events[a.signal];
    s.signal = e.kind == pnf::EventKind::BuySignal ? 1 : -1;
    s.signalTime = e.time;
    s.pattern = e.pattern;
  }
  if (chart.columns.empty()) return s;
  const pnf::Column& c = chart.columns.back();
  s.hasColumn = true;
  s.rising = c.rising;
  s.boxes = c.boxes();
  s.columnLevel = c.end();
  s.line = a.line.kind;
  if (s.line != pnf::LineKind::None) s.lineLevel = a.line.lastLevel;
  if (!a.openObjectives.empty()) {
    s.hasObjective = true;
    s.objective = a.events[a.openObjectives.front()].target;
  }
  s.reverseLevel = a.reverseLevel;
  return s;
}

// ---- Fields ---------------------------------------------------------------------------

namespace {

enum FieldKind { FIELD_EMPTY, FIELD_NUMBER, FIELD_TEXT, FIELD_BOOL };

enum FieldId {
  F_TICKER, F_TIME, F_CLOSE, F_COLUMN, F_BOXES, F_COLUMN_PRICE, F_SIGNAL, F_SINCE, F_PATTERN, F_LINE, F_LINE_PRICE,
  F_OBJECTIVE, F_REVERSE, F_NEW, F_RS, F_RS_COLUMN, F_RS_BOXES, F_RS_SIGNAL, F_RS_SINCE, F_RS_PATTERN, F_COUNT
};

const char* const kFieldNames[F_COUNT] = {"ticker",  "time",      "close",     "column",    "boxes",    "column_price",
                                          "signal",  "since",     "pattern",   "line",      "line_price", "objective",
                                          "reverse", "new",       "rs",        "rs_column", "rs_boxes", "rs_signal",
                                          "rs_since", "rs_pattern"};


// The text of a field of a row (nothing for an empty one), and its kind; *number too for
// FIELD_NUMBER.
FieldKind fieldValue(const ScanRow& r, int f, std::string* text, double* number) {
  text->clear();
  const bool rs = f >= F_RS;
  const ChartSummary& s = rs ? r.versus : r.chart;
  if (rs && !r.hasVersus) return FIELD_EMPTY;
  // Prices as every chartist's command writes them: a level's with the level's decimals, a
  // computed one (an objective) with those of the level nearest, a close as it was read.
  auto num = [&](double v) {
    *number = v;
    appendShortest(text, v);
    return FIELD_NUMBER;
  };
  auto level = [&](pnf::Level k) {
    *number = pnf::levelPrice(s.scale, k);
    appendLevelPrice(text, s.scale, k);
    return FIELD_NUMBER;
  };
  auto txt = [&](const char* v) {
    text->assign(v);
    return *v ? FIELD_TEXT : FIELD_EMPTY;
  };
  switch (f) {
    case F_TICKER: text->assign(r.ticker); return FIELD_TEXT;
    case F_TIME: appendTime(text, s.lastTime); return FIELD_TEXT;
    case F_CLOSE: return num(s.lastClose);
    case F_RS: return s.rows ? num(s.lastClose) : FIELD_EMPTY;
    case F_COLUMN:
    case F_RS_COLUMN: return s.hasColumn ? txt(s.rising ? "X" : "O") : FIELD_EMPTY;
    case F_BOXES:
    case F_RS_BOXES: return s.hasColumn ? num(static_cast<double>(s.boxes)) : FIELD_EMPTY;
    case F_COLUMN_PRICE: return s.hasColumn ? level(s.columnLevel) : FIELD_EMPTY;
    case F_SIGNAL:
    case F_RS_SIGNAL: return txt(s.signal > 0 ? "buy" : s.signal < 0 ? "sell" : "");
    case F_SINCE:
    case F_RS_SINCE:
      if (!s.signal) return FIELD_EMPTY;
      appendTime(text, s.signalTime);
      return FIELD_TEXT;
    case F_PATTERN:
    case F_RS_PATTERN: return txt(pnf::patternName(s.pattern));
    case F_LINE: return txt(pnf::lineKindName(s.line));
    case F_LINE_PRICE: return s.line != pnf::LineKind::None ? level(s.lineLevel) : FIELD_EMPTY;
    case F_OBJECTIVE:
      if (!s.hasObjective) return FIELD_EMPTY;
      *number = s.objective;
      appendPrice(text, s.objective,
                  s.scale.kind == pnf::ScaleKind::Percent && !(s.objective > 0)
                      ? 4
                      : levelDecimals(s.scale, pnf::levelDown(s.scale, s.objective)));
      return FIELD_NUMBER;
    case F_REVERSE: return s.hasColumn ? level(s.reverseLevel) : FIELD_EMPTY;
    case F_NEW: text->assign(r.isNew ? "yes" : "no"); return FIELD_BOOL;
    default: return FIELD_EMPTY;
  }
}

void appendCsvText(std::string* out, const std::string& t) {
  if (t.find_first_of(",\"\n\r") == std::string::npos) {
    out->append(t);
    return;
  }
  out->push_back('"');
  for (char c : t) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

}  // namespace

const std::vector<const char*>& scanFieldNames(bool versus) {
  static const std::vector<const char*> plain(kFieldNames, kFieldNames + F_RS);
  static const std::vector<const char*> all(kFieldNames, kFieldNames + F_COUNT);
  return versus ? all : plain;
}

int scanFieldIndex(const std::string& name, bool versus) {
  const std::vector<const char*>& names = scanFieldNames(versus);
  for (size_t i = 0; i < names.size(); i++)
    if (name == names[i]) return static_cast<int>(i);
  return -1;
}

namespace {

// The CSV lines or JSON objects of rows [begin, end) (of all rows: a JSON object after the
// first is preceded by a comma).
void appendScanRows(const std::vector<ScanRow>& rows, size_t begin, size_t end, bool versus, ScanFormat format,
                    std::string* out) {
  const int fields = versus ? F_COUNT : F_RS;
  std::string text;
  double number = 0;
  out->reserve(out->size() + (end - begin) * (format == SCAN_JSON ? 320 : 128));
  for (size_t i = begin; i < end; i++) {
    const ScanRow& r = rows[i];
    if (format == SCAN_CSV) {
      for (int f = 0; f < fields; f++) {
        if (f) out->push_back(',');
        if (fieldValue(r, f, &text, &number) == FIELD_TEXT) appendCsvText(out, text);
        else out->append(text);
      }
      out->push_back('\n');
      continue;
    }
    out->append(i ? ",\n{" : "\n{");
    for (int f = 0; f < fields; f++) {
      if (f) out->push_back(',');
      out->push_back('"');
      out->append(kFieldNames[f]);
      out->append("\":");
      switch (fieldValue(r, f, &text, &number)) {
        case FIELD_EMPTY: out->append("null"); break;
        case FIELD_NUMBER: out->append(text); break;
        case FIELD_TEXT: appendJsonText(out, text); break;
        case FIELD_BOOL: out->append(r.isNew ? "true" : "false"); break;
      }
    }
    out->push_back('}');
  }
}

}  // namespace

std::string scanDocument(const std::vector<ScanRow>& rows, bool versus, ScanFormat format, int threads) {
  const int fields = versus ? F_COUNT : F_RS;
  std::string out, text;
  double number = 0;
  if (format == SCAN_CSV || format == SCAN_JSON) {
    if (format == SCAN_CSV) {
      for (int f = 0; f < fields; f++) {
        if (f) out.push_back(',');
        out.append(kFieldNames[f]);
      }
      out.push_back('\n');
    } else {
      out.push_back('[');
    }
    // Thousands of rows are written in parts on threads, then joined in order.
    const size_t parts = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), rows.size() / 512));
    if (parts == 1) {
      appendScanRows(rows, 0, rows.size(), versus, format, &out);
    } else {
      std::vector<std::string> part(parts);
      std::vector<std::thread> writers;
      for (size_t k = 0; k < parts; k++)
        writers.emplace_back(appendScanRows, std::cref(rows), rows.size() * k / parts, rows.size() * (k + 1) / parts, versus,
                             format, &part[k]);
      for (std::thread& t : writers) t.join();
      size_t size = out.size();
      for (const std::string& t : part) size += t.size();
      out.reserve(size + 8);
      for (const std::string& t : part) out.append(t);
    }
    if (format == SCAN_JSON) out.append(rows.empty() ? "]\n" : "\n]\n");
  } else {
    // An aligned table: numbers to the right, texts to the left, two spaces between.
    std::vector<std::vector<std::string>> cells(rows.size());
    std::vector<size_t> width(static_cast<size_t>(fields));
    std::vector<bool> right(static_cast<size_t>(fields), false);
    for (int f = 0; f < fields; f++) width[static_cast<size_t>(f)] = strlen(kFieldNames[f]);
    for (size_t i = 0; i < rows.size(); i++) {
      for (int f = 0; f < fields; f++) {
        const FieldKind k = fieldValue(rows[i], f, &text, &number);
        if (k == FIELD_NUMBER) right[static_cast<size_t>(f)] = true;
        cells[i].push_back(k == FIELD_TEXT ? printableName(text.c_str()) : text);
        width[static_cast<size_t>(f)] = std::max(width[static_cast<size_t>(f)], cells[i].back().size());
      }
    }
    auto line = [&](auto cell) {
      std::string l;
      for (int f = 0; f < fields; f++) {
        const size_t w = width[static_cast<size_t>(f)];
        const std::string& c = cell(f);
        if (f) l.append("  ");
        if (right[static_cast<size_t>(f)]) l.append(w - c.size(), ' ').append(c);
        else l.append(c).append(f + 1 < fields ? w - c.size() : 0, ' ');
      }
      while (!l.empty() && l.back() == ' ') l.pop_back();
      out.append(l).push_back('\n');
    };
    std::vector<std::string> head(kFieldNames, kFieldNames + fields);
    line([&](int f) -> const std::string& { return head[static_cast<size_t>(f)]; });
    for (size_t i = 0; i < rows.size(); i++) line([&](int f) -> const std::string& { return cells[i][static_cast<size_t>(f)]; });
  }
  return out;
}

void sortScanRows(std::vector<ScanRow>* rows, const std::string& sortField, bool versus) {
  const bool descending = !sortField.empty() && sortField[0] == '-';
  const int f = scanFieldIndex(descending ? sortField.substr(1) : sortField, versus);
  if (f < 0) return;
  struct SortKey {
    FieldKind kind;
    double number;
    std::string text;
  };
  std::vector<SortKey> keys(rows->size());
  for (size_t i = 0; i < rows->size(); i++) keys[i].kind = fieldValue((*rows)[i], f, &keys[i].text, &keys[i].number);
  std::vector<size_t> order(rows->size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const SortKey &x = keys[a], &y = keys[b];
    if ((x.kind == FIELD_EMPTY) != (y.kind == FIELD_EMPTY)) return y.kind == FIELD_EMPTY;  // the empty last
    if (x.kind == FIELD_EMPTY) return false;
    if (x.kind == FIELD_NUMBER && y.kind == FIELD_NUMBER)
      return descending ? x.number > y.number : x.number < y.number;
    return descending ? x.text > y.text : x.text < y.text;
  });
  std::vector<ScanRow> sorted;
  sorted.reserve(rows->size());
  for (size_t i : order) sorted.push_back(std::move((*rows)[i]));
  *rows = std::move(sorted);
}

// ---- The scan -------------------------------------------------------------------------

namespace {

struct ScanFile {
  std::string path;
};

// What a file leaves behind.
struct FileResult {
  bool ok = false;
  std::string messages;  // its lines on stderr: why it was skipped, or the reader's warnings
  ScanRow row;
};

// The state of one thread: the buffers of the file in hand, reused for the next.
struct Worker {
  PriceRows prices;
  pnf::Builder builder;
  std::vector<pnf::Time> times;
  std::vector<pnf::Row> rsRows;
  pnf::Chart chart, rsChart;
  pnf::Analysis analysis, rsAnalysis;
  std::vector<SignalChange> changes;
  BullishTally tally;
};

struct Scan {
  const BoxRequest* request;
  std::vector<ScanFile> files;
  std::vector<FileResult> results;
  std::unique_ptr<std::atomic<bool>[]> done;
  std::atomic<size_t> next{0}, finished{0};
  BullishTally tally;  // the threads' tallies, added up
  PriceRows benchmark;
  BoxRequest versusRequest;  // the request on a close-only series: the relative strength's
  bool bullish = false;
  std::mutex lock;
  std::condition_variable allDone;
};

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

// Charts rows on the request's scale and analyses the chart: false with the message when
// they cannot be charted.
bool chartAndRead(const BoxRequest& r, std::span<const pnf::Row> rows, const std::string& path, pnf::Chart* chart,
                  pnf::Analysis* a, std::string* messages) {
  if (!chartRows(rows, r, path, chart, messages)) return false;
  pnf::analyzeChart(*chart, a);
  return true;
}

// The rows of a file, in time order, from --from to --to, by the one reader of price files
// and CSV downloads. Only a regular file is read: a FIFO in a folder would hold the scan up
// until something wrote into it. A file of up to 4 MB is read into the thread's buffer, not
// mapped: mapping and unmapping take the process's address-space lock, which every other
// thread's page faults wait on (at 8 threads, a scan of 5,000 mapped files took 4 times as
// long). False with the message; warnings are appended too.
bool keepRow(void* c, const pnf::Row& row, const RowPlace&) {
  static_cast<std::vector<pnf::Row>*>(c)->push_back(row);
  return true;
}

bool loadRows(const BoxRequest& r, const std::string& path, PriceRows* rows, std::string* messages,
              RowVisit visit = keepRow, void* context = nullptr) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a FIFO (named pipe)"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                    : "no regular file";
    messages->append("boxfolio: " + printableName(path.c_str()) + ": " + kind + ", not a file of prices\n");
    return false;
  }
  LoadOptions options = loadOptionsOf(r);
  options.atrRows = 0;  // the rows are all kept: atr takes them
  constexpr off_t READ_LIMIT = off_t{4} << 20;
  if (st.st_size > READ_LIMIT) {
    if (visit == keepRow) return loadPriceFile(path.c_str(), options, rows, messages);
    return streamPriceFile(path.c_str(), options, visit, context, rows, messages);
  }
  thread_local std::vector<uint8_t> buffer;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return loadPriceFile(path.c_str(), options, rows, messages);  // its message says why
  if (!context) context = &rows->rows;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > READ_LIMIT) {  // replaced since
    close(fd);
    messages->append("boxfolio: " + printableName(path.c_str()) + ": changed while it was read\n");
    return false;
  }
  buffer.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t k = pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(got));
    if (k <= 0) break;
    got += static_cast<size_t>(k);
  }
  close(fd);
  // Only the rows are kept (not where each came from: a scan names no row's line).
  rows->rows.clear();
  rows->places.clear();
  if (visit == keepRow) rows->rows.reserve(got / 32 + 16);
  return streamPriceBytes(path.c_str(), buffer.data(), got, options, visit, context, rows, messages);
}

// The ticker a CSV's Symbol or Ticker column names on its first row ("" when it has none):
// the first 64 KB of the file are enough.
std::string headerSymbol(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "";
  char buf[65536];
  const size_t n = fread(buf, 1, sizeof buf, file);
  fclose(file);
  const std::string text(buf, n);
  const size_t e1 = text.find('\n');
  if (e1 == std::string::npos) return "";
  size_t e2 = text.find('\n', e1 + 1);
  if (e2 == std::string::npos) e2 = text.size();
  auto fields = [](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const char sep = line.find(',') == std::string::npos && line.find(';') != std::string::npos ? ';' : ',';
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
      const size_t end = line.find(sep, at);
      std::string f = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
      f.erase(std::remove(f.begin(), f.end(), '"'), f.end());
      while (!f.empty() && f.front() == ' ') f.erase(f.begin());
      while (!f.empty() && f.back() == ' ') f.pop_back();
      out.push_back(f);
      if (end == std::string::npos) return out;
      at = end + 1;
    }
  };
  const std::vector<std::string> head = fields(text.substr(0, e1)), first = fields(text.substr(e1 + 1, e2 - e1 - 1));
  for (size_t i = 0; i < head.size() && i < first.size(); i++) {
    std::string h = head[i];
    for (char& c : h) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (h == "symbol" || h == "ticker") return first[i];
  }
  return "";
}

// The ticker of a file's row: its header's (with --ticker-from header) or its name's.
std::string tickerOf(const BoxRequest& r, const std::string& path) {
  std::string ticker;
  if (r.tickerFrom == TICKER_FROM_HEADER) ticker = headerSymbol(path);
  return ticker.empty() ? baseName(path) : ticker;
}

// The message of a file with no rows (from --from to --to).
void noRows(const BoxRequest& r, const std::string& path, std::string* messages) {
  messages->append("boxfolio: " + printableName(path.c_str()) + ": no rows of prices");
  messages->append(r.fromDate || r.toDate ? " from --from to --to\n" : "\n");
}

// The usual scan (no --versus, no atr scale) charts the rows as they are read, keeping only
// their times for the bullish percent.
struct DirectFeed {
  pnf::Builder* builder;
  std::vector<pnf::Time>* times;
  bool keepTimes;
  bool refused = false;
  int64_t rows = 0;
};

bool feedRow(void* c, const pnf::Row& row, const RowPlace&) {
  DirectFeed* d = static_cast<DirectFeed*>(c);
  d->rows++;
  if (d->keepTimes) d->times->push_back(row.time);
  if (!pnf::builderFeed(d->builder, row)) {
    d->refused = true;
    return false;
  }
  return true;
}

bool scanDirect(Scan* scan, Worker* w, size_t index) {
  const BoxRequest& r = *scan->request;
  FileResult& result = scan->results[index];
  const std::string& path = scan->files[index].path;
  pnf::builderStart(&w->builder, requestScale(r), requestMethod(r), r.reversalBoxes);
  w->times.clear();
  DirectFeed feed{&w->builder, &w->times, scan->bullish};
  const bool read = loadRows(r, path, &w->prices, &result.messages, feedRow, &feed);
  if (feed.refused) return false;  // the whole way says why
  if (!read) return true;
  if (feed.rows == 0) {
    noRows(r, path, &result.messages);
    return true;
  }
  pnf::analyzeChart(w->builder.chart, &w->analysis);
  ScanRow& row = result.row;
  row.ticker = tickerOf(r, path);
  row.chart = summarizeChart(w->builder.chart, w->analysis);
  if (scan->bullish) {
    signalChanges(w->analysis, &w->changes);
    tallyTicker(w->times, w->changes, &w->tally);
  }
  result.ok = true;
  return true;
}

void scanFile(Scan* scan, Worker* w, size_t index) {
  const BoxRequest& r = *scan->request;
  FileResult& result = scan->results[index];
  const std::string& path = scan->files[index].path;
  if (r.versus.empty() && r.scale != SCALE_ATR && scanDirect(scan, w, index)) return;
  result.messages.clear();
  if (!loadRows(r, path, &w->prices, &result.messages)) return;
  const std::vector<pnf::Row>& rows = w->prices.rows;
  if (rows.empty()) {
    noRows(r, path, &result.messages);
    return;
  }
  if (!chartAndRead(r, rows, path, &w->chart, &w->analysis, &result.messages)) return;
  ScanRow& row = result.row;
  row.ticker = tickerOf(r, path);
  row.chart = summarizeChart(w->chart, w->analysis);
  if (scan->bullish) {
    signalChanges(w->analysis, &w->changes);
    w->times.clear();
    for (const pnf::Row& x : rows) w->times.push_back(x.time);
    tallyTicker(w->times, w->changes, &w->tally);
  }
  if (!r.versus.empty()) {
    relativeStrength(rows, scan->benchmark.rows, &w->rsRows);
    row.hasVersus = true;
    if (!w->rsRows.empty()) {
      if (!chartAndRead(scan->versusRequest, w->rsRows, path + " against " + r.versus, &w->rsChart, &w->rsAnalysis,
                        &result.messages))
        return;
      row.versus = summarizeChart(w->rsChart, w->rsAnalysis);
    }
  }
  result.ok = true;
}

void work(Scan* scan, Worker* w) {
  const size_t n = scan->files.size();
  bool last = false;
  for (size_t i; (i = scan->next.fetch_add(1, std::memory_order_relaxed)) < n;) {
    scanFile(scan, w, i);
    scan->done[i].store(true, std::memory_order_release);
    last = scan->finished.fetch_add(1, std::memory_order_acq_rel) + 1 == n;
  }
  // The thread's tally into the whole, while the others still work; the counts are sums,
  // so the order of the threads does not matter.
  std::lock_guard<std::mutex> g(scan->lock);
  if (scan->bullish) mergeTally(w->tally, &scan->tally);
  if (last) scan->allDone.notify_all();
}

// The files of a folder, by name; its folders too with --recursive. Hidden names (a
// writer's partial file among them) are left alone.
void listFolder(const std::string& folder, bool recursive, std::vector<ScanFile>* files, std::vector<std::string>* errors) {
  DIR* d = opendir(folder.c_str());
  if (!d) {
    errors->push_back("boxfolio: " + printableName(folder.c_str()) + ": the folder cannot be read: " + strerror(errno));
    return;
  }
  std::vector<std::pair<std::string, bool>> entries;  // name, a folder
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    bool isFolder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st{};
      isFolder = lstat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.emplace_back(e->d_name, isFolder);
  }
  closedir(d);
  std::sort(entries.begin(), entries.end());
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  for (const auto& [name, isFolder] : entries) {
    if (!isFolder) files->push_back(ScanFile{prefix + name});
    else if (recursive) listFolder(prefix + name, true, files, errors);
  }
}

int availableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The progress line on a terminal: written over itself, cleared at the end.
struct Progress {
  bool terminal = false;
  bool shown = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  void clear() {
    if (shown) fputs("\r\033[K", stderr);
    shown = false;
  }
  void show(size_t done, size_t total) {
    if (!terminal) return;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s < 0.5) return;
    fprintf(stderr, "\rboxfolio: scan: %zu of %zu files, %.0f files/s\033[K", done, total, static_cast<double>(done) / s);
    fflush(stderr);
    shown = true;
  }
};

// True when a file scanned is the named one: the scan never writes into what it reads.
bool isScanned(const std::vector<ScanFile>& files, const std::string& name) {
  struct stat target{};
  if (name == "-" || stat(name.c_str(), &target) != 0) return false;
  for (const ScanFile& f : files) {
    struct stat st{};
    if (stat(f.path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) return true;
  }
  return false;
}

}  // namespace

int scanMain(int argc, char** argv) {
  BoxRequest request;
  int status = parseRequest(CMD_SCAN, argc, argv, &request);
  if (status >= 0) return status;
  const bool versus = !request.versus.empty();
  if (request.scale == SCALE_CHART) {
    fputs("boxfolio: scan: --scale chart is draw's: scan charts on the traditional, fixed, percent and atr scales\n", stderr);
    return 2;
  }
  if (!request.sortField.empty() && scanFieldIndex(request.sortField[0] == '-' ? request.sortField.substr(1) : request.sortField, versus) < 0) {
    std::string names;
    for (const char* n : scanFieldNames(versus)) names += std::string(names.empty() ? "" : ", ") + n;
    fprintf(stderr, "boxfolio: scan: --sort: no field '%s'; the fields are %s\n", printableName(request.sortField.c_str()).c_str(), names.c_str());
    return 2;
  }
  ScanFormat format = SCAN_CSV;
  if (request.format == FORMAT_TABLE) format = SCAN_TABLE;
  else if (wantsJsonOutput(request)) format = SCAN_JSON;
  else if (request.format == FORMAT_BY_NAME && request.output == "-" && outputIsTerminal()) format = SCAN_TABLE;

  Scan scan;
  scan.request = &request;
  scan.bullish = !request.bullishFile.empty();
  scan.versusRequest = request;
  scan.versusRequest.method = METHOD_CLOSE;
  std::vector<std::string> listErrors;
  for (const std::string& p : request.inputs) {
    struct stat st{};
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) listFolder(p, request.recursive, &scan.files, &listErrors);
    else scan.files.push_back(ScanFile{p});  // the reader says what is wrong with it
  }
  std::vector<ScanFile> inputs = scan.files;
  if (versus) inputs.push_back(ScanFile{request.versus});
  for (const std::string* out : {&request.output, &request.bullishFile}) {
    if (!out->empty() && isScanned(inputs, *out)) {
      fprintf(stderr, "boxfolio: scan: %s is one of the files scanned, and a scan writes into none of them\n", printableName(out->c_str()).c_str());
      return 2;
    }
  }
  if (versus) {
    std::string messages;
    const bool read = loadRows(request, request.versus, &scan.benchmark, &messages);
    fputs(messages.c_str(), stderr);
    if (!read) {
      fputs("boxfolio: scan: the benchmark of --versus cannot be read\n", stderr);
      return 1;
    }
  }

  const size_t n = scan.files.size();
  scan.results.resize(n);
  scan.done = std::make_unique<std::atomic<bool>[]>(n);
  const size_t jobs = std::max<size_t>(1, std::min<size_t>(n, static_cast<size_t>(request.jobs ? request.jobs : availableCores())));
  std::vector<Worker> workers(jobs);
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  for (size_t j = 0; j < jobs && n; j++) threads.emplace_back(work, &scan, &workers[j]);

  // The messages of the files done, in the files' order, as they come.
  size_t skipped = listErrors.size(), reported = 0;
  for (const std::string& e : listErrors) fprintf(stderr, "%s\n", e.c_str());
  Progress progress;
  progress.terminal = isatty(2);
  auto report = [&]() {
    while (reported < n && scan.done[reported].load(std::memory_order_acquire)) {
      FileResult& r = scan.results[reported++];
      if (!r.ok) skipped++;
      if (r.messages.empty()) continue;
      progress.clear();
      fputs(r.messages.c_str(), stderr);
      r.messages = std::string();
    }
  };
  {
    std::unique_lock<std::mutex> g(scan.lock);
    while (scan.finished.load(std::memory_order_acquire) < n) {
      scan.allDone.wait_for(g, std::chrono::milliseconds(100));
      g.unlock();
      report();
      progress.show(scan.finished.load(std::memory_order_relaxed), n);
      g.lock();
    }
  }
  for (std::thread& t : threads) t.join();
  report();
  progress.clear();

  // The rows, and the evening's date: a signal on the last day scanned is new.
  std::vector<ScanRow> rows;
  rows.reserve(n - std::min(n, skipped));
  int32_t lastDate = 0;
  for (FileResult& r : scan.results)
    if (r.ok) lastDate = std::max(lastDate, pnf::timeDate(r.row.chart.lastTime));
  const int32_t since = request.newSinceDate ? request.newSinceDate : lastDate;
  for (FileResult& r : scan.results) {
    if (!r.ok) continue;
    r.row.isNew = newSignal(r.row.chart, since);
    const int sig = r.row.chart.signal;
    if ((request.only == ONLY_BUY && sig <= 0) || (request.only == ONLY_SELL && sig >= 0) || (request.only == ONLY_NEW && !r.row.isNew))
      continue;
    rows.push_back(std::move(r.row));
  }
  const size_t scanned = static_cast<size_t>(std::count_if(scan.results.begin(), scan.results.end(), [](const FileResult& r) { return r.ok; }));
  scan.results.clear();
  if (!request.sortField.empty()) sortScanRows(&rows, request.sortField, versus);
  bool written = writeOutput(request.output, scanDocument(rows, versus, format, static_cast<int>(jobs)));

  std::string summary = "boxfolio: scan: " + std::to_string(scanned) + (scanned == 1 ? " ticker" : " tickers") +
                        " scanned, " + std::to_string(skipped) + " skipped";
  if (scan.bullish) {
    const std::vector<BullishDay> days = bullishDays(scan.tally);
    written = writeOutput(request.bullishFile, bullishCsv(days)) && written;
    if (!days.empty()) {
      const BullishDay& last = days.back();
      summary += "; bullish percent ";
      appendShortest(&summary, last.percent);
      summary += " on ";
      appendDate(&summary, last.date);
      summary += ": ";
      summary += bullishStatusName(bullishStatus(days));
    }
  }
  fprintf(stderr, "%s\n", summary.c_str());
  return skipped || !written ? 1 : 0;
}
