// pnf/analysis.cpp: signals, patterns, poles, traps, trend lines and objectives, in one pass
// over a chart's columns.
#include "pnf/analysis.h"

#include <algorithm>
#include <cmath>

namespace pnf {

namespace {

// A level a count lands on, kept within the levels a chart can have.
Level clampedLevel(double k) {
  const double limit = static_cast<double>(LEVEL_LIMIT);
  return static_cast<Level>(std::clamp(k, -limit, limit));
}

// The objective's reversal multiple: R up, R - 1 down (1 when R = 1).
int64_t downMultiple(int reversal) { return reversal > 1 ? reversal - 1 : 1; }

// The first level of a rising column whose price is at or above the target, within a
// relative 1e-9; and of a falling column, at or below it.
Level levelMeetingUp(const Scale& s, double target) {
  const double reach = target - 1e-9 * std::fabs(target);
  Level k = levelDown(s, target);
  while (k > -LEVEL_LIMIT && levelPrice(s, k - 1) >= reach) k--;
  while (k < LEVEL_LIMIT && levelPrice(s, k) < reach) k++;
  return k;
}

Level levelMeetingDown(const Scale& s, double target) {
  const double reach = target + 1e-9 * std::fabs(target);
  Level k = levelUp(s, target);
  while (k < LEVEL_LIMIT && levelPrice(s, k + 1) <= reach) k++;
  while (k > -LEVEL_LIMIT && levelPrice(s, k) > reach) k--;
  return k;
}

// The level an objective is met at, from the count itself on a percent scale (the count is
// in levels there) and from its price on the others.
Level objectiveLevel(const Chart& chart, const Column& c, double target) {
  if (chart.scale.kind == ScaleKind::Percent) {
    const double n = static_cast<double>(c.boxes());
    if (c.rising) return clampedLevel(static_cast<double>(c.bottom) + n * chart.reversal);
    return clampedLevel(static_cast<double>(c.top) - n * static_cast<double>(downMultiple(chart.reversal)));
  }
  return c.rising ? levelMeetingUp(chart.scale, target) : levelMeetingDown(chart.scale, target);
}

Event boxEvent(const Chart& chart, EventKind kind, size_t column, Level level) {
  const Column& c = chart.columns[column];
  const BoxRun& run = boxAt(chart, c, level);
  Event e{};
  e.kind = kind;
  e.column = column;
  e.level = level;
  e.price = levelPrice(chart.scale, level);
  e.row = run.row;
  e.time = run.time;
  return e;
}

// The events of one column, put in the order their boxes were filled before they join the
// list: a column's boxes are filled from its start on.
struct ColumnEvents {
  struct Entry {
    Level depth;  // how far from the column's first box
    Event event;
  };
  Entry entries[8];
  int count = 0;
  void add(const Column& c, const Event& e, Level boxLevel) {
    entries[count++] = Entry{c.rising ? boxLevel - c.bottom : c.top - boxLevel, e};
  }
};

// The latest lowest O bottom (or highest X top) among the columns from `from` to the newest
// one pushed: a window whose both ends only move right, so a deque of candidates answers it
// in constant time a column.
struct ExtremeWindow {
  std::vector<size_t> q;
  size_t head = 0;
};

void windowPush(ExtremeWindow* w, const std::vector<Column>& cols, size_t j) {
  const Column& c = cols[j];
  // A later column as low (high) as an earlier one hides it for good.
  while (w->q.size() > w->head) {
    const Column& back = cols[w->q.back()];
    if (c.rising ? back.top > c.top : back.bottom < c.bottom) break;
    w->q.pop_back();
  }
  w->q.push_back(j);
}

size_t windowQuery(ExtremeWindow* w, size_t from) {
  while (w->head < w->q.size() && w->q[w->head] < from) w->head++;
  return w->head < w->q.size() ? w->q[w->head] : NO_INDEX;
}

// Pending objectives, a heap by the level that meets them: the nearest on top.
struct PendingObjective {
  Level level;
  size_t event;
};

bool nearerUp(const PendingObjective& a, const PendingObjective& b) { return a.level > b.level; }
bool nearerDown(const PendingObjective& a, const PendingObjective& b) { return a.level < b.level; }

void cancelAll(std::vector<PendingObjective>* pending, std::vector<Event>* events, const Event& by) {
  for (const PendingObjective& p : *pending) {
    Event& e = (*events)[p.event];
    e.status = ObjectiveStatus::Cancelled;
    e.doneColumn = by.column;
    e.doneLevel = by.level;
    e.doneRow = by.row;
    e.doneTime = by.time;
  }
  pending->clear();
}

// Meets the pending objectives column j reaches, nearest first.
void meetReached(const Chart& chart, size_t j, std::vector<PendingObjective>* pending, std::vector<Event>* events) {
  const Column& c = chart.columns[j];
  auto nearer = c.rising ? nearerUp : nearerDown;
  while (!pending->empty()) {
    const PendingObjective p = pending->front();
    if (c.rising ? c.top < p.level : c.bottom > p.level) break;
    std::pop_heap(pending->begin(), pending->end(), nearer);
    pending->pop_back();
    // The first box at or beyond it (the column cannot start past it: the column before
    // would then have met it).
    const Level at = c.rising ? std::max(p.level, c.bottom) : std::min(p.level, c.top);
    const BoxRun& run = boxAt(chart, c, at);
    Event& e = (*events)[p.event];
    e.status = ObjectiveStatus::Met;
    e.doneColumn = j;
    e.doneLevel = at;
    e.doneRow = run.row;
    e.doneTime = run.time;
  }
}

// The line a signal or a break starts: from the latest lowest O bottom (a support line) or
// highest X top (a resistance line) of the window, one level beyond it.
bool startLine(const std::vector<Column>& cols, LineKind kind, size_t from, size_t since, ExtremeWindow* lows,
               ExtremeWindow* highs, TrendLine* line) {
  const bool support = kind == LineKind::BullishSupport;
  const size_t at = windowQuery(support ? lows : highs, from);
  if (at == NO_INDEX) return false;
  line->kind = kind;
  line->startColumn = at;
  line->startLevel = support ? cols[at].bottom - 1 : cols[at].top + 1;
  line->sinceColumn = since;
  return true;
}

Pattern buyPattern(const std::vector<Column>& cols, size_t j) {
  auto top = [&](size_t i) { return cols[i].top; };
  auto bottom = [&](size_t i) { return cols[i].bottom; };
  if (top(j) <= top(j - 2)) return Pattern::None;
  if (j >= 6) {
    const bool tripleBefore = top(j - 2) > top(j - 4) && top(j - 4) == top(j - 6);
    const bool sellBefore = bottom(j - 1) < bottom(j - 3);
    if (tripleBefore && !sellBefore) return Pattern::BullishCatapult;
    if (top(j - 2) == top(j - 4) && top(j - 4) == top(j - 6)) return Pattern::QuadrupleTop;
  }
  if (j >= 4) {
    if (top(j - 2) == top(j - 4)) return Pattern::TripleTop;
    if (top(j - 4) < top(j - 2)) return Pattern::AscendingTripleTop;
    if (top(j - 4) > top(j - 2) && bottom(j - 3) < bottom(j - 1)) return Pattern::BullishTriangle;
  }
  if (j >= 7) {
    bool fell = true;
    for (size_t i = j - 5; i < j && fell; i++)
      fell = cols[i].rising ? top(i) < top(i - 2) : bottom(i) < bottom(i - 2);
    if (fell) return Pattern::BearishSignalReversed;
  }
  return Pattern::DoubleTop;
}

Pattern sellPattern(const std::vector<Column>& cols, size_t j) {
  auto top = [&](size_t i) { return cols[i].top; };
  auto bottom = [&](size_t i) { return cols[i].bottom; };
  if (bottom(j) >= bottom(j - 2)) return Pattern::None;
  if (j >= 6) {
    const bool tripleBefore = bottom(j - 2) < bottom(j - 4) && bottom(j - 4) == bottom(j - 6);
    const bool buyBefore = top(j - 1) > top(j - 3);
    if (tripleBefore && !buyBefore) return Pattern::BearishCatapult;
    if (bottom(j - 2) == bottom(j - 4) && bottom(j - 4) == bottom(j - 6)) return Pattern::QuadrupleBottom;
  }
  if (j >= 4) {
    if (bottom(j - 2) == bottom(j - 4)) return Pattern::TripleBottom;
    if (bottom(j - 4) > bottom(j - 2)) return Pattern::DescendingTripleBottom;
    if (bottom(j - 4) < bottom(j - 2) && top(j - 3) > top(j - 1)) return Pattern::BearishTriangle;
  }
  if (j >= 7) {
    bool rose = true;
    for (size_t i = j - 5; i < j && rose; i++)
      rose = cols[i].rising ? top(i) > top(i - 2) : bottom(i) > bottom(i - 2);
    if (rose) return Pattern::BullishSignalReversed;
  }
  return Pattern::DoubleBottom;
}

bool isTripleOrQuadruple(Pattern p) {
  return p == Pattern::TripleTop || p == Pattern::QuadrupleTop || p == Pattern::TripleBottom ||
         p == Pattern::QuadrupleBottom;
}

}  // namespace

Pattern signalAt(const Chart& chart, size_t j) {
  if (j < 2 || j >= chart.columns.size()) return Pattern::None;
  return chart.columns[j].rising ? buyPattern(chart.columns, j) : sellPattern(chart.columns, j);
}

double objectivePrice(const Chart& chart, size_t j) {
  const Column& c = chart.columns[j];
  const Scale& s = chart.scale;
  const int64_t up = chart.reversal, down = downMultiple(chart.reversal);
  if (s.kind == ScaleKind::Percent) return levelPrice(s, objectiveLevel(chart, c, 0));
  // Each box counts at its own size, so a count across a change of box size adds the boxes
  // of each band at theirs; the sum of a column's box sizes is the span of its boxes.
  if (c.rising)
    return levelPrice(s, c.bottom) + static_cast<double>(up) * (levelPrice(s, c.top) - levelPrice(s, c.bottom - 1));
  return levelPrice(s, c.top) - static_cast<double>(down) * (levelPrice(s, c.top + 1) - levelPrice(s, c.bottom));
}

void analyzeChart(const Chart& chart, Analysis* out) {
  const std::vector<Column>& cols = chart.columns;
  std::vector<Event>& events = out->events;
  events.clear();
  out->openObjectives.clear();
  out->signal = NO_INDEX;
  out->line = TrendLine{};
  out->hasColumn = !cols.empty();
  out->reverseLevel = 0;
  out->reversePrice = 0;
  out->reverseDistance = 0;
  if (cols.empty()) return;

  const int64_t reversal = chart.reversal;
  TrendLine& line = out->line;
  ExtremeWindow lows, highs;  // O columns and X columns
  lows.q.reserve(cols.size() / 2 + 1);
  highs.q.reserve(cols.size() / 2 + 1);
  size_t from = 0;  // the window's left end: the chart's first column, then the broken line's start
  std::vector<PendingObjective> bullish, bearish;
  Pattern previous = Pattern::None;  // the signal of column j - 1

  for (size_t j = 0; j < cols.size(); j++) {
    const Column& c = cols[j];
    ColumnEvents here;
    int objectiveEntry = -1;  // the entry of the objective this column counts, if any
    windowPush(c.rising ? &highs : &lows, cols, j);

    if (j >= 1) {
      const size_t p = j - 1;
      const Column& pc = cols[p];
      // The reversal that ended a signal's column makes its count.
      if (previous != Pattern::None) {
        Event e = boxEvent(chart, pc.rising ? EventKind::BullishObjective : EventKind::BearishObjective, j, c.start());
        e.source = p;
        e.target = objectivePrice(chart, p);
        objectiveEntry = here.count;
        here.add(c, e, c.start());
      }
      // A triple or quadruple breakout by one box, reversed.
      if (isTripleOrQuadruple(previous) && (pc.rising ? pc.top == cols[p - 2].top + 1 : pc.bottom == cols[p - 2].bottom - 1)) {
        Event e = boxEvent(chart, pc.rising ? EventKind::BullTrap : EventKind::BearTrap, j, c.start());
        e.source = p;
        here.add(c, e, c.start());
      }
      // A pole: a column at least 3 levels past its predecessor of the kind, 2R boxes or more,
      // retraced by more than half.
      if (p >= 2) {
        const int64_t n = pc.boxes();
        const Level half = n / 2 + 1;
        if (pc.rising && pc.top >= cols[p - 2].top + 3 && n >= 2 * reversal && c.bottom <= pc.top - half) {
          Event e = boxEvent(chart, EventKind::HighPole, j, pc.top - half);
          e.source = p;
          here.add(c, e, pc.top - half);
        } else if (!pc.rising && pc.bottom <= cols[p - 2].bottom - 3 && n >= 2 * reversal && c.top >= pc.bottom + half) {
          Event e = boxEvent(chart, EventKind::LowPole, j, pc.bottom + half);
          e.source = p;
          here.add(c, e, pc.bottom + half);
        }
      }
    }

    // The column's own signal.
    const Pattern pattern = signalAt(chart, j);
    int signalEntry = -1;
    if (pattern != Pattern::None) {
      const Level at = c.rising ? std::max(c.bottom, cols[j - 2].top + 1) : std::min(c.top, cols[j - 2].bottom - 1);
      Event e = boxEvent(chart, c.rising ? EventKind::BuySignal : EventKind::SellSignal, j, at);
      e.pattern = pattern;
      signalEntry = here.count;
      here.add(c, e, at);
    }

    // The trend line: broken by a column after the one that put it in force, or started by
    // the chart's first signal.
    bool started = false;
    Event cause{};  // the box that put a new line in force
    if (line.kind != LineKind::None && j > line.sinceColumn) {
      const bool support = line.kind == LineKind::BullishSupport;
      const Level at = lineLevelAt(line, j);
      if (support ? (!c.rising && c.bottom < at) : (c.rising && c.top > at)) {
        const Level past = support ? std::min(c.top, at - 1) : std::max(c.bottom, at + 1);
        Event e = boxEvent(chart, EventKind::LineBreak, j, past);
        e.line = line.kind;
        e.source = line.startColumn;
        here.add(c, e, past);
        cause = e;
        from = line.startColumn;
        started = startLine(cols, support ? LineKind::BearishResistance : LineKind::BullishSupport, from, j, &lows,
                            &highs, &line);
      }
    } else if (line.kind == LineKind::None && signalEntry >= 0) {
      cause = here.entries[signalEntry].event;
      started = startLine(cols, c.rising ? LineKind::BullishSupport : LineKind::BearishResistance, from, j, &lows,
                          &highs, &line);
    }
    if (started) {
      Event e{};
      e.kind = EventKind::LineStart;
      e.line = line.kind;
      e.column = line.startColumn;
      e.level = line.startLevel;
      e.price = levelPrice(chart.scale, line.startLevel);
      e.row = cause.row;
      e.time = cause.time;
      e.source = j;
      here.add(c, e, cause.level);
    }

    // Into the list in the order the boxes were filled (entries at one box keep their order).
    int order[8];
    for (int i = 0; i < here.count; i++) order[i] = i;
    std::stable_sort(order, order + here.count,
                     [&](int a, int b) { return here.entries[a].depth < here.entries[b].depth; });
    size_t objectiveEvent = NO_INDEX;
    for (int i = 0; i < here.count; i++) {
      const int k = order[i];
      if (k == objectiveEntry) objectiveEvent = events.size();
      if (k == signalEntry) out->signal = events.size();
      events.push_back(here.entries[k].event);
    }

    // Objectives: this column meets the pending ones of its kind; the new count waits for a
    // later box; an opposite signal (this column's too) cancels the ones still pending.
    meetReached(chart, j, c.rising ? &bullish : &bearish, &events);
    if (objectiveEvent != NO_INDEX) {
      const Event& e = events[objectiveEvent];
      const Column& sc = cols[e.source];
      std::vector<PendingObjective>* pending = sc.rising ? &bullish : &bearish;
      pending->push_back(PendingObjective{objectiveLevel(chart, sc, e.target), objectiveEvent});
      std::push_heap(pending->begin(), pending->end(), sc.rising ? nearerUp : nearerDown);
    }
    if (signalEntry >= 0) cancelAll(c.rising ? &bearish : &bullish, &events, events[out->signal]);
    previous = pattern;
  }

  // The status of the last column.
  const size_t lastIndex = cols.size() - 1;
  const Column& last = cols[lastIndex];
  if (line.kind != LineKind::None) {
    line.lastLevel = lineLevelAt(line, lastIndex);
    line.nextLevel = lineLevelAt(line, lastIndex + 1);
    for (size_t i = events.size(); i-- > 0;)
      if (events[i].kind == EventKind::LineStart) {
        line.startEvent = i;
        break;
      }
  }
  for (size_t i = events.size(); i-- > 0;) {
    const Event& e = events[i];
    if ((e.kind == EventKind::BullishObjective || e.kind == EventKind::BearishObjective) &&
        e.status == ObjectiveStatus::Open)
      out->openObjectives.push_back(i);
  }
  out->reverseLevel = last.rising ? last.top - reversal : last.bottom + reversal;
  out->reversePrice = levelPrice(chart.scale, out->reverseLevel);
  out->reverseDistance = out->reversePrice - chart.last.close;
}

const char* patternName(Pattern p) {
  switch (p) {
    case Pattern::None: return "";
    case Pattern::BullishCatapult: return "bullish catapult";
    case Pattern::QuadrupleTop: return "quadruple top breakout";
    case Pattern::TripleTop: return "triple top breakout";
    case Pattern::AscendingTripleTop: return "ascending triple top";
    case Pattern::BullishTriangle: return "bullish triangle";
    case Pattern::BearishSignalReversed: return "bearish signal reversed";
    case Pattern::DoubleTop: return "double top breakout";
    case Pattern::BearishCatapult: return "bearish catapult";
    case Pattern::QuadrupleBottom: return "quadruple bottom breakdown";
    case Pattern::TripleBottom: return "triple bottom breakdown";
    case Pattern::DescendingTripleBottom: return "descending triple bottom";
    case Pattern::BearishTriangle: return "bearish triangle";
    case Pattern::BullishSignalReversed: return "bullish signal reversed";
    case Pattern::DoubleBottom: return "double bottom breakdown";
  }
  return "";
}

const char* eventKindName(EventKind k) {
  switch (k) {
    case EventKind::BuySignal: return "buy signal";
    case EventKind::SellSignal: return "sell signal";
    case EventKind::HighPole: return "high pole";
    case EventKind::LowPole: return "low pole";
    case EventKind::BullTrap: return "bull trap";
    case EventKind::BearTrap: return "bear trap";
    case EventKind::LineStart: return "trend line start";
    case EventKind::LineBreak: return "trend line break";
    case EventKind::BullishObjective: return "bullish objective";
    case EventKind::BearishObjective: return "bearish objective";
  }
  return "";
}

const char* lineKindName(LineKind k) {
  switch (k) {
    case LineKind::None: return "";
    case LineKind::BullishSupport: return "bullish support line";
    case LineKind::BearishResistance: return "bearish resistance line";
  }
  return "";
}

const char* objectiveStatusName(ObjectiveStatus s) {
  switch (s) {
    case ObjectiveStatus::Open: return "open";
    case ObjectiveStatus::Met: return "met";
    case ObjectiveStatus::Cancelled: return "cancelled";
  }
  return "";
}

}  // namespace pnf
