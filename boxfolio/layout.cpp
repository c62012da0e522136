// boxfolio/layout.cpp: the layout of a chart in a viewport.
//
// Every step is bounded by what is in view: the columns shown (at most the viewport's width
// in boxes), the rows (its height, or maxRows), and within a column the runs that begin in
// view, found by a binary search over the column's runs. A column's level range, however
// tall, is two numbers.
#include "boxfolio/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxfolio/output.h"
#include "boxfolio/pricetext.h"
#include "boxfolio/signals.h"

namespace {

const char kMonthCodes[] = "123456789ABC";

// Level numbers a viewport may name: far beyond any chart's, and far from overflowing.
constexpr pnf::Level VIEW_LEVEL_LIMIT = pnf::LEVEL_LIMIT * 4;

pnf::Level clampLevel(pnf::Level k) { return std::clamp(k, -VIEW_LEVEL_LIMIT, VIEW_LEVEL_LIMIT); }

double priceOf(const pnf::Chart& chart, const LayoutView& view, pnf::Level k) {
  return view.priceBase + pnf::levelPrice(chart.scale, k);
}

// As many decimals as the box above level k needs (the smallest box in view when k is the
// lowest level shown), and a base price's own.
int decimalsAt(const pnf::Chart& chart, const LayoutView& view, pnf::Level k) {
  int d = levelDecimals(chart.scale, k);
  if (view.priceBase != 0) d = std::max(d, boxDecimals(view.priceBase));
  return d;
}

int yearOf(pnf::Time t) { return t ? pnf::timeYear(t) : 0; }
int32_t monthOf(pnf::Time t) { return t ? static_cast<int32_t>(t / 100000000) : 0; }  // YYYYMM

// The first of a column's runs (index from 0) for which `past` holds, runs being in an order
// where it holds from some run on; runCount when none. A plain bisection: on runs that are
// not in that order it still ends, at some run.
template <typename Past>
size_t firstRunWhere(const pnf::Chart& chart, const pnf::Column& c, Past past) {
  size_t lo = 0, hi = c.runCount;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (past(chart.runs[c.firstRun + mid])) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

const pnf::BoxRun* lastRun(const pnf::Chart& chart, const pnf::Column& c) {
  return c.runCount ? &chart.runs[c.firstRun + c.runCount - 1] : nullptr;
}

// Text broken into lines of at most `most` characters: after "; " where it can, else after a
// space, else anywhere.
void wrapText(const std::string& text, size_t most, std::vector<std::string>* lines) {
  size_t at = 0;
  while (at < text.size()) {
    if (text.size() - at <= most) {
      lines->push_back(text.substr(at));
      break;
    }
    size_t cut = text.rfind("; ", at + most - 1);
    if (cut != std::string::npos && cut > at) {
      cut += 1;  // the ';' stays, the blank goes
    } else {
      cut = text.rfind(' ', at + most);
      if (cut == std::string::npos || cut <= at) cut = at + most;
    }
    lines->push_back(text.substr(at, cut - at));
    at = cut;
    while (at < text.size() && text[at] == ' ') at++;
  }
}

// The first line that ends at or after column `first` (the one in force never ends): lines
// start and end in the order of the columns, each after the one before.
size_t firstLineFrom(const ChartReading& r, int64_t first) {
  size_t lo = 0, hi = r.lines.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int64_t end = r.lines[mid].endColumn;
    if (end < 0 || end >= first) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

}  // namespace

std::string layoutPriceText(double price, int decimals) {
  std::string s;
  appendPrice(&s, price, decimals);
  return s;
}

void readingOf(const pnf::Chart& chart, const pnf::Analysis& analysis, ChartReading* out) {
  out->events.clear();
  out->lines.clear();
  out->objectives.clear();
  out->open.clear();
  for (const pnf::Event& e : analysis.events) {
    const int64_t column = static_cast<int64_t>(e.column);
    ReadingKind kind;
    switch (e.kind) {
      case pnf::EventKind::BuySignal: kind = READ_BUY; break;
      case pnf::EventKind::SellSignal: kind = READ_SELL; break;
      case pnf::EventKind::HighPole: kind = READ_POLE_HIGH; break;
      case pnf::EventKind::LowPole: kind = READ_POLE_LOW; break;
      case pnf::EventKind::BullTrap: kind = READ_TRAP_BULL; break;
      case pnf::EventKind::BearTrap: kind = READ_TRAP_BEAR; break;
      case pnf::EventKind::LineStart:
        out->lines.push_back(ReadingLine{e.line == pnf::LineKind::BullishSupport, column, e.level, -1});
        continue;
      case pnf::EventKind::LineBreak:
        // It ends the line in force, the last one started.
        if (!out->lines.empty() && out->lines.back().endColumn < 0) out->lines.back().endColumn = column;
        continue;
      case pnf::EventKind::BullishObjective:
      case pnf::EventKind::BearishObjective: {
        const ObjectiveState state = e.status == pnf::ObjectiveStatus::Met         ? OBJECTIVE_MET
                                     : e.status == pnf::ObjectiveStatus::Cancelled ? OBJECTIVE_CANCELLED
                                                                                   : OBJECTIVE_OPEN;
        out->objectives.push_back(ReadingObjective{e.kind == pnf::EventKind::BullishObjective, column,
                                                   e.source == pnf::NO_INDEX ? -1 : static_cast<int64_t>(e.source),
                                                   e.target, state});
        continue;
      }
      default:
        continue;
    }
    out->events.push_back(ReadingEvent{kind, column, e.level, e.time, pnf::patternName(e.pattern)});
  }
  // Events come in the order of their rows, and a row's boxes are all in one column, so they
  // are in the order of the columns already; the sort only makes sure.
  std::stable_sort(out->events.begin(), out->events.end(),
                   [](const ReadingEvent& a, const ReadingEvent& b) { return a.column < b.column; });
  std::stable_sort(out->objectives.begin(), out->objectives.end(),
                   [](const ReadingObjective& a, const ReadingObjective& b) { return a.column < b.column; });
  for (size_t i = 0; i < out->objectives.size(); i++)
    if (out->objectives[i].state == OBJECTIVE_OPEN) out->open.push_back(i);
  out->status = statusLine(chart, analysis);
}

void layoutChart(const pnf::Chart& chart, const ChartReading* reading, const LayoutView& view, ChartLayout* out) {
  // Everything but the vectors' storage starts anew.
  ChartLayout& L = *out;
  L.columns.clear();
  L.labels.clear();
  L.months.clear();
  L.years.clear();
  L.trend.clear();
  L.signals.clear();
  L.objectives.clear();
  L.title.clear();
  L.status.clear();
  L.statusLines.clear();
  L.omitted.clear();
  L.titleY = L.omittedY = L.statusY = L.rightLabelX = -1;
  L.yearLines = 0;
  L.levelsAbove = L.levelsBelow = 0;
  L.labelStep = 1;

  const int64_t n = static_cast<int64_t>(chart.columns.size());
  const int cw = std::max(1, view.charWidth), lh = std::max(1, view.lineHeight);
  const int bw = std::max(1, view.boxWidth), bh = std::max(1, view.boxHeight);
  const unsigned show = view.show;
  const bool leftLabels = show & SHOW_LABELS, rightLabels = show & SHOW_LABELS_RIGHT;
  const bool fitHeight = view.height <= 0;
  const bool status = (show & SHOW_STATUS) && reading && !reading->status.empty();
  L.totalColumns = n;
  L.boxWidth = bw;
  L.boxHeight = bh;

  int y = 0;
  if (show & SHOW_TITLE) {
    L.titleY = 0;
    y += lh;
  }
  L.plotY = y;

  // The columns that fit beside the labels their levels need, the rows, the top row's level.
  // The labels widen as fewer columns show other levels; a few rounds settle it.
  int chars = 1;
  int64_t first = 0;
  int slots = 0, rows = 0;
  pnf::Level top = 0, low = 0, high = -1, bottom = 0;
  int decimals = 0;
  for (int round = 0; round < 8; round++) {
    const int gutter = (chars + 2) * cw;
    L.plotX = leftLabels ? gutter : 0;
    const int room = view.width - L.plotX - (rightLabels ? gutter : 0);
    const int fit = std::max(1, room / bw);
    if (n == 0) {
      first = 0;
      slots = 0;
    } else if (view.firstColumn < 0) {
      slots = static_cast<int>(std::min<int64_t>(fit, n));
      first = n - slots;
    } else {
      first = std::min(view.firstColumn, n - 1);
      slots = static_cast<int>(std::min<int64_t>(fit, n - first));
    }
    low = pnf::LEVEL_LIMIT;
    high = -pnf::LEVEL_LIMIT;
    for (int x = 0; x < slots; x++) {
      const pnf::Column& c = chart.columns[static_cast<size_t>(first + x)];
      low = std::min(low, c.bottom);
      high = std::max(high, c.top);
    }
    // A trend line starts a level beyond a column's end: a chart as tall as its columns shows
    // that level too.
    if (fitHeight && slots && reading && (show & SHOW_TREND)) {
      const pnf::Level lo = low, hi = high;
      for (size_t i = firstLineFrom(*reading, first); i < reading->lines.size(); i++) {
        const ReadingLine& line = reading->lines[i];
        if (line.startColumn >= first + slots) break;
        if (line.startColumn < first) continue;
        if (line.startLevel == hi + 1) high = hi + 1;
        if (line.startLevel == lo - 1) low = lo - 1;
      }
    }
    const int64_t span = slots ? high - low + 1 : 0;
    const int64_t most = fitHeight ? std::max(1, view.maxRows) : 0;
    if (!fitHeight) {
      const int reserve = ((show & SHOW_YEARS) ? 2 : 0) * lh + (status ? lh : 0);
      rows = std::max(0, (view.height - L.plotY - reserve) / bh);
    }
    if (view.top != LEVEL_AUTO) {
      top = clampLevel(view.top);
      if (fitHeight) rows = static_cast<int>(std::min(span, most));
    } else if (slots == 0) {
      if (fitHeight) rows = 0;
      top = rows - 1;
    } else if (span <= (fitHeight ? most : rows)) {
      if (fitHeight) rows = static_cast<int>(span);
      top = high + (rows - span) / 2;
    } else {
      // Taller than the rows: the levels of the columns that lie within reach of the newest
      // box shown (a bad tick's tall columns are cut, not followed), around that box.
      const int64_t reach = fitHeight ? most : rows;
      const pnf::Level end = chart.columns[static_cast<size_t>(first + slots - 1)].end();
      pnf::Level lo = end, hi = end;
      for (int x = 0; x < slots; x++) {
        const pnf::Column& c = chart.columns[static_cast<size_t>(first + x)];
        if (c.bottom > end - reach && c.top < end + reach) {
          lo = std::min(lo, c.bottom);
          hi = std::max(hi, c.top);
        }
      }
      const int64_t near = hi - lo + 1;
      if (fitHeight) rows = static_cast<int>(std::min(near, most));
      top = near <= rows ? hi + (rows - near) / 2 : std::clamp(end + rows / 2, lo + rows - 1, hi);
    }
    bottom = top - rows + 1;
    decimals = decimalsAt(chart, view, rows > 0 ? bottom : top);
    int widest = 1;
    if (rows > 0 && leftLabels + rightLabels > 0) {
      widest = static_cast<int>(std::max(layoutPriceText(priceOf(chart, view, top), decimals).size(),
                                         layoutPriceText(priceOf(chart, view, bottom), decimals).size()));
    }
    if (widest <= chars) break;
    chars = widest;
  }
  L.labelChars = chars;
  L.leftLabelX = 0;
  L.rightLabelX = rightLabels ? L.plotX + slots * bw + 2 * cw : -1;
  L.firstColumn = first;
  L.columnCount = slots;
  L.slots = slots;
  L.rows = rows;
  L.top = top;
  L.decimals = decimals;
  if (slots > 0) {
    L.levelsAbove = std::max<int64_t>(0, high - top);
    L.levelsBelow = std::max<int64_t>(0, bottom - low);
  }

  // The columns, cut to the rows.
  L.columns.reserve(static_cast<size_t>(slots));
  for (int x = 0; x < slots; x++) {
    const pnf::Column& c = chart.columns[static_cast<size_t>(first + x)];
    L.columns.push_back(LaidColumn{first + x, x, c.rising, std::max(c.bottom, bottom), std::min(c.top, top),
                                   c.bottom < bottom, c.top > top});
  }

  // The labels: every level where a line of text fits in a box, else every n-th level
  // (n of 1, 2, 5, 10, 20, ...), at the levels that are multiples of n.
  if ((leftLabels || rightLabels) && rows > 0) {
    int64_t step = 1;
    for (int64_t m = 1; step * bh < lh; m *= 10) {
      for (int64_t s : {m, 2 * m, 5 * m}) {
        step = s;
        if (step * bh >= lh) break;
      }
    }
    L.labelStep = static_cast<int>(std::min<int64_t>(step, 1 << 30));
    for (int r = 0; r < rows; r++) {
      const pnf::Level k = top - r;
      if (k % step != 0) continue;
      L.labels.push_back(LaidLabel{r, k, layoutPriceText(priceOf(chart, view, k), decimals)});
    }
  }

  // Month codes: the first box of each new month, in the order the boxes were drawn. Only
  // the first box of a run can open a month (a run's boxes share their row's time).
  if ((show & SHOW_MONTHS) && slots > 0) {
    int32_t carried = 0;
    if (first > 0) {
      const pnf::BoxRun* r = lastRun(chart, chart.columns[static_cast<size_t>(first - 1)]);
      if (r) carried = monthOf(r->time);
    }
    for (int x = 0; x < slots; x++) {
      const pnf::Column& c = chart.columns[static_cast<size_t>(first + x)];
      if (!c.runCount) continue;
      // The first run that begins in view (an X column's runs go up, an O column's down).
      const size_t r0 = c.rising ? firstRunWhere(chart, c, [&](const pnf::BoxRun& r) { return r.from >= bottom; })
                                 : firstRunWhere(chart, c, [&](const pnf::BoxRun& r) { return r.from <= top; });
      int32_t prev = carried;
      if (r0 > 0) {
        const int32_t m = monthOf(chart.runs[c.firstRun + r0 - 1].time);
        if (m) prev = m;
      }
      for (size_t i = r0; i < c.runCount; i++) {
        const pnf::BoxRun& r = chart.runs[c.firstRun + i];
        if (c.rising ? r.from > top : r.from < bottom) break;
        const int32_t m = monthOf(r.time);
        if (!m) continue;
        if (m != prev && r.from >= bottom && r.from <= top && m % 100 >= 1 && m % 100 <= 12)
          L.months.push_back(LaidMonth{x, static_cast<int>(top - r.from), r.from, kMonthCodes[m % 100 - 1]});
        prev = m;
      }
      const int32_t m = monthOf(lastRun(chart, c)->time);
      if (m) carried = m;
    }
  }

  // Years: under the column where each begins, the first column shown naming its own.
  int yearsEnd = L.plotY + rows * bh;
  L.yearsY = yearsEnd;
  if ((show & SHOW_YEARS) && slots > 0) {
    int carried = 0;
    if (first > 0) {
      const pnf::BoxRun* r = lastRun(chart, chart.columns[static_cast<size_t>(first - 1)]);
      if (r) carried = yearOf(r->time);
    }
    std::vector<int> lineEnds;  // where each line of years is free from
    const int maxLines = fitHeight ? 1 << 20 : 2;
    for (int x = 0; x < slots; x++) {
      const pnf::Column& c = chart.columns[static_cast<size_t>(first + x)];
      if (!c.runCount) continue;
      const int last = yearOf(lastRun(chart, c)->time);
      int year = 0;
      if (last && last != carried) {
        // Times go on with the runs: the first run of a year after the one carried in.
        const size_t i = firstRunWhere(chart, c, [&](const pnf::BoxRun& r) { return yearOf(r.time) > carried; });
        year = i < c.runCount ? yearOf(chart.runs[c.firstRun + i].time) : last;
      } else if (x == 0) {
        year = yearOf(chart.runs[c.firstRun].time);
        if (!year) year = last;
      }
      if (last) carried = last;
      if (!year) continue;
      const int at = L.plotX + x * bw;
      int digits = 4;
      if (at + 4 * cw > view.width) digits = (view.width - at) / cw >= 2 ? 2 : 1;
      size_t line = 0;
      while (line < lineEnds.size() && lineEnds[line] > at) line++;
      if (line == lineEnds.size()) {
        if (static_cast<int>(line) >= maxLines) continue;  // no room for another line
        lineEnds.push_back(0);
      }
      lineEnds[line] = at + (digits + 1) * cw;  // one blank before the next
      L.years.push_back(LaidYear{x, year, static_cast<int>(line), digits});
    }
    L.yearLines = static_cast<int>(lineEnds.size());
    yearsEnd += (fitHeight ? L.yearLines : 2) * lh;
  }

  // The trend lines where they cross the rows of the columns shown.
  if ((show & SHOW_TREND) && reading && slots > 0) {
    for (size_t i = firstLineFrom(*reading, first); i < reading->lines.size(); i++) {
      const ReadingLine& line = reading->lines[i];
      if (line.startColumn >= first + slots) break;
      const int64_t end = line.endColumn < 0 ? n - 1 : std::min(line.endColumn, n - 1);
      const int64_t from = std::max(line.startColumn, first), to = std::min(end, first + slots - 1);
      for (int64_t j = from; j <= to; j++) {
        const pnf::Level steps = j - line.startColumn;
        const pnf::Level k = line.bullish ? line.startLevel + steps : line.startLevel - steps;
        if (k < bottom || k > top) continue;
        const pnf::Column& c = chart.columns[static_cast<size_t>(j)];
        L.trend.push_back(LaidTrend{static_cast<int>(j - first), static_cast<int>(top - k), k, line.bullish,
                                    k >= c.bottom && k <= c.top});
      }
    }
  }

  if ((show & SHOW_SIGNALS) && reading && slots > 0) {
    // Events are in the order of their columns: from the first one in view on.
    const auto& ev = reading->events;
    size_t i = static_cast<size_t>(
        std::partition_point(ev.begin(), ev.end(), [&](const ReadingEvent& e) { return e.column < first; }) -
        ev.begin());
    for (; i < ev.size() && ev[i].column < first + slots; i++) {
      const ReadingEvent& e = ev[i];
      if (e.column < first || e.level < bottom || e.level > top) continue;
      L.signals.push_back(LaidSignal{static_cast<int>(e.column - first), static_cast<int>(top - e.level), e.level,
                                     e.kind, e.name});
    }
  }

  if ((show & SHOW_OBJECTIVES) && reading) {
    // Those known in a column in view, and the open ones known elsewhere.
    const auto& obj = reading->objectives;
    std::vector<size_t>& shownObjectives = L.scratch;
    shownObjectives.clear();
    for (size_t i = static_cast<size_t>(std::partition_point(obj.begin(), obj.end(),
                                                             [&](const ReadingObjective& o) { return o.column < first; }) -
                                         obj.begin());
         i < obj.size() && obj[i].column < first + slots; i++)
      shownObjectives.push_back(i);
    for (size_t i : reading->open)
      if (i < obj.size() && (obj[i].column < first || obj[i].column >= first + slots)) shownObjectives.push_back(i);
    for (size_t i : shownObjectives) {
      const ReadingObjective& o = obj[i];
      const bool inView = o.column >= first && o.column < first + slots;
      const double p = o.price - view.priceBase;
      pnf::Level k = 0;
      if (std::isfinite(p) && (chart.scale.kind != pnf::ScaleKind::Percent || p > 0))
        k = o.bullish ? pnf::levelDown(chart.scale, p) : pnf::levelUp(chart.scale, p);
      const bool rowInView = rows > 0 && k >= bottom && k <= top;
      L.objectives.push_back(LaidObjective{inView ? static_cast<int>(o.column - first) : -1,
                                           rowInView ? static_cast<int>(top - k) : -1, k, o.bullish, o.state, o.price,
                                           layoutPriceText(o.price, decimals)});
    }
  }

  // The title: as many of its parts as fit, in their order.
  if (show & SHOW_TITLE) {
    std::vector<std::string> parts = view.titleParts;
    if (slots > 0) {
      char text[96];
      snprintf(text, sizeof text, "columns %lld-%lld of %lld", static_cast<long long>(first + 1),
               static_cast<long long>(first + slots), static_cast<long long>(n));
      parts.emplace_back(text);
    }
    const pnf::Time from = view.firstTime ? view.firstTime : chart.runs.empty() ? 0 : chart.runs.front().time;
    const pnf::Time to = view.lastTime ? view.lastTime : chart.last.time;
    if (from && to) {
      std::string dates;
      appendDate(&dates, pnf::timeDate(from));
      dates += " to ";
      appendDate(&dates, pnf::timeDate(to));
      parts.push_back(dates);
    }
    const size_t most = static_cast<size_t>(std::max(0, view.width / cw));
    for (const std::string& p : parts) {
      const size_t more = (L.title.empty() ? 0 : 2) + p.size();
      if (L.title.size() + more > most) break;
      if (!L.title.empty()) L.title += "  ";
      L.title += p;
    }
  }

  y = yearsEnd;
  if (L.levelsAbove || L.levelsBelow) {
    std::string& s = L.omitted;
    // "N levels above|below P (to Q)": P the level shown nearest them, Q the farthest of them.
    const auto left = [&](int64_t count, const char* side, pnf::Level nearest, pnf::Level farthest) {
      if (!count) return;
      if (!s.empty()) s += " and ";
      char text[64];
      snprintf(text, sizeof text, "%lld level%s %s ", static_cast<long long>(count), count == 1 ? "" : "s", side);
      s += text;
      s += layoutPriceText(priceOf(chart, view, nearest), decimals);
      s += " (to ";
      s += layoutPriceText(priceOf(chart, view, farthest), decimals);
      s += ")";
    };
    left(L.levelsAbove, "above", top, high);
    left(L.levelsBelow, "below", bottom, low);
    s += " not shown";
    if (fitHeight) {
      L.omittedY = y;
      y += lh;
    }
  }
  if (status) {
    L.status = reading->status;
    L.statusY = fitHeight ? y : std::max(0, view.height - lh);
    if (fitHeight) wrapText(L.status, static_cast<size_t>(std::max(1, view.width / cw)), &L.statusLines);
    else L.statusLines.push_back(L.status);
    y += static_cast<int>(L.statusLines.size()) * lh;
  }
  L.height = fitHeight ? y : view.height;
}
