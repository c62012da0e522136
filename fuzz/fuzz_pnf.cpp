// The chartist's library over arbitrary rows: a scale of each kind (boxes and percentages
// from tiny to huge), a method, a reversal of 1 to 9 and rows of prices from 1e-6 to 1e15,
// NaN, negative, repeated. The builder's chart is checked against a plain one built with
// levelUp and levelDown alone, and for its own shape (columns alternate, X rises, a reversed
// column has R boxes, the runs in filling order cover every box and boxAt finds each, levels
// within LEVEL_LIMIT); every event of the analysis against its columns; and the layout, drawn
// in cells at a few sizes, stays in its bounds. With FUZZ_PNF_DUMP set, a failing objective
// or label is shown with the columns around it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "boxfolio/cells.h"
#include "boxfolio/layout.h"
#include "pnf/analysis.h"
#include "pnf/pnf.h"

namespace {

// The message goes to stderr before abort, so a crash report names the rule that failed and not
// just this function's address.
void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "fuzz_pnf: %s\n", what);
    abort();
  }
}

// A cursor over the input. Past the end take gives 0 and leaves p where it is, so a header cut
// short still decodes to a defined chart, and even an empty input is never read through p.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t take() {
    if (n == 0) return 0;
    n--;
    return *p++;
  }
};

// The three tables are picked from by a byte modulo their length, so entries can be added freely,
// though saved inputs then decode to other charts. The extremes matter: a price of 1e15 on a box
// of 1e-12 is 1e27 boxes up, more than 64 bits can count, which leads to the OutOfRange refusal.
constexpr double kBoxes[] = {1e-12, 1e-9, 1e-6, 1e-4, 0.001, 0.01, 0.0625, 0.1, 0.25, 0.5, 1, 2, 2.5, 5, 10, 25, 100, 1e4, 1e6, 1e9, 1e12};
constexpr double kPercents[] = {0.001, 0.01, 0.1, 0.5, 1, 2, 3.5, 10, 25, 50, 99, 99.999};
constexpr double kPrices[] = {1e-6, 1e-3, 0.05, 0.25, 1, 4.99, 5, 19.75, 20, 99.5, 100, 200, 500, 1000, 25000, 1e6, 1e9, 1e12, 1e15};

// Two bytes are taken whatever the kind, the traditional scale included, so changing the kind does
// not shift the meaning of the bytes after it.
pnf::Scale scaleOf(Bytes* in) {
  const uint8_t k = in->take();
  const uint8_t v = in->take();
  switch (k % 3) {
    case 0: {
      double box = kBoxes[v % (sizeof kBoxes / sizeof kBoxes[0])];
      // Bits 4 to 6 stretch the box by up to 11.2 percent. With v = 0x90 the index is 144 % 21 =
      // 18, a box of 1e6, and the factor is 1.016, giving 1016000. With those three bits clear the
      // box stays as in the table.
      if (v & 0x80) box *= 1 + (v & 0x70) / 1000.0;  // not a round number
      return pnf::fixedScale(box);
    }
    case 1:
      return pnf::traditionalScale();
    default:
      return pnf::percentScale(kPercents[v % (sizeof kPercents / sizeof kPercents[0])]);
  }
}

// A row from four bytes: what kind of price, and how far it moves from the last one.
pnf::Row rowOf(Bytes* in, double* last, int64_t i) {
  // The high half of op chooses the kind of move and a its size; b sets how far high and low stand
  // from the close. Declarators in one declaration are evaluated left to right, so the byte order
  // is fixed.
  const uint8_t op = in->take(), a = in->take(), b = in->take();
  double p = *last;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  switch (op >> 4) {
    case 0:
      p = kPrices[a % (sizeof kPrices / sizeof kPrices[0])];
      break;
    case 1:
      break;  // repeated
    case 2:
      // By a: 0 is NaN, 1 infinity, 2 to 39 a negative table price, 40 to 79 zero, and from 80 on
      // a jump up by a factor of 1 to 22.875. Zero and negative prices are finite, so they carry
      // over into last and the next row moves on from them.
      if (a == 0) p = nan;
      else if (a == 1) p = std::numeric_limits<double>::infinity();
      else if (a < 40) p = -kPrices[a % (sizeof kPrices / sizeof kPrices[0])];
      else if (a < 80) p = 0;
      else p = p * (1 + (a - 80) / 8.0);
      break;
    case 3:
      // Sixteen steps of a make a factor of ten: 128 leaves the price alone, 144 multiplies it by
      // 10 and 0 divides it by 1e8.
      p = p * std::pow(10.0, (static_cast<int>(a) - 128) / 16.0);  // far jumps
      break;
    default:
      // From 32 percent down to 31.75 percent up; a = 138 gives +2.5 percent. Twelve of the
      // sixteen values of op's high half land here, so long runs of moderate moves are common.
      p = p + p * ((static_cast<int>(a) - 128) / 400.0);  // a walk
      break;
  }
  *last = std::isfinite(p) ? p : *last;
  // The absolute value keeps the spread from turning negative with the price. It is at most
  // 63/500, or 12.6 percent. Bit 6 of b lets it raise the high and bit 7 lets it lower the low, so
  // a row may also reach out on one side or on neither.
  const double spread = std::fabs(p) * (b & 0x3f) / 500.0;
  pnf::Row r{};
  // Days stop at 28 so that every month has them. Twelve months pass in 336 rows but the year
  // steps after 366, so row 336 carries the date of row 0 again. Order is therefore checked by row
  // number, and times are only compared for equality.
  r.time = pnf::makeTime(2000 + static_cast<int>(i / 366 % 90), static_cast<int>(i / 28 % 12) + 1,
                         static_cast<int>(i % 28) + 1);
  r.close = p;
  r.high = p + spread * ((b >> 6) & 1);
  r.low = p - spread * (b >> 7);
  if ((op & 0x0f) == 15) std::swap(r.high, r.low);  // rows as a hostile file gives them
  return r;
}

// The chart built the plain way: each row's level by levelUp and levelDown, one move a row.
struct Plain {
  // The caller sets scale, method and reversal before the first row. chart.rows counts the rows
  // accepted so far, which makes it the index of the row being fed.
  pnf::Chart chart;
  // Once set, the error stays: plainFeed refuses every later row and errorRow keeps the first
  // refusal.
  pnf::BuildError error = pnf::BuildError::None;
  int64_t errorRow = -1;
  bool started = false, rising = false;
  // The level and time of the first close wait here until a move makes the first column, since one
  // box alone has no direction.
  pnf::Level first = 0;
  pnf::Time firstTime = 0;
};

// Makes at most one move for a row: extend the last column by one box or more, or reverse by at
// least R. With an X column topped at 20 and R = 3, a high at level 21 extends it, and a low at 17
// starts an O column of 19 down to 17. Returns false only for a level out of range; a row that
// moves nothing is still a success.
bool plainMove(Plain* s, double hi, double lo, int64_t row, pnf::Time time) {
  pnf::Chart& c = s->chart;
  const int64_t r = c.reversal;
  const bool inFirst = c.columns.empty();
  // end is the box the next move is measured from: the first close's level while there is no
  // column, else the last column's top or bottom. Before the first column one box either way is
  // enough; the reversal count applies only against an existing column.
  const pnf::Level end = inFirst ? s->first : s->rising ? c.columns.back().top : c.columns.back().bottom;
  const pnf::Level upLevel = end + (!inFirst && !s->rising ? r : 1);
  const pnf::Level downLevel = end - (!inFirst && s->rising ? r : 1);
  const pnf::Level kUp = pnf::levelUp(c.scale, hi), kDown = pnf::levelDown(c.scale, lo);
  const bool upOk = kUp >= upLevel, downOk = kDown <= downLevel;
  const bool falling = !inFirst && !s->rising;
  // Decides which side wins when a row allows both moves. Outside LowHigh the current direction is
  // tried first, so an X column extends before it reverses; LowHigh tries the opposite side first.
  // With no column yet, LowHigh prefers down and the others up.
  const bool upFirst = !falling == (c.method != pnf::Method::LowHigh);
  const bool takeUp = upOk && (upFirst || !downOk);
  if (!takeUp && !downOk) return true;
  const pnf::Level k = takeUp ? kUp : kDown;
  // Tested before the chart is touched, so a refused row leaves columns and runs as they were.
  // Only the level of the move taken counts, not that of the side passed over.
  if (k >= pnf::LEVEL_LIMIT || k <= -pnf::LEVEL_LIMIT) {
    s->error = pnf::BuildError::OutOfRange;
    s->errorRow = c.rows;
    return false;
  }
  // The first column includes the starting box. If the first close is level 10 and row 4 reaches
  // 12, the column is 10 to 12 with runs from 10 (row 0) and from 11 (row 4).
  if (inFirst) {
    c.columns.push_back(pnf::Column{takeUp, takeUp ? s->first : k, takeUp ? k : s->first, 0, 1});
    c.runs.push_back(pnf::BoxRun{s->first, 0, s->firstTime});
    // When the first row itself makes the move, one run covers the whole column. A second run
    // would also carry row 0 and break the rule that rows rise from run to run.
    if (row != 0) {
      c.runs.push_back(pnf::BoxRun{takeUp ? s->first + 1 : s->first - 1, row, time});
      c.columns.back().runCount++;
    }
  } else {
    pnf::Column& last = c.columns.back();
    const pnf::Level from = takeUp ? end + 1 : end - 1;
    // A run stores only its first box; it reaches to the box before the next run, or to the
    // column's end. It is pushed before a new column is made, because that column takes
    // runs.size() - 1 as its firstRun.
    c.runs.push_back(pnf::BoxRun{from, row, time});
    if (takeUp == s->rising) {
      (takeUp ? last.top : last.bottom) = k;
      last.runCount++;
    } else {
      c.columns.push_back(pnf::Column{takeUp, takeUp ? from : k, takeUp ? k : from, c.runs.size() - 1, 1});
    }
  }
  // Updated last: the comparison above needs the old direction to tell an extension from a
  // reversal.
  s->rising = takeUp;
  return true;
}

// Returns true when the row is counted, whether or not it drew a box. Order matters: an earlier
// error first, then the prices, then the start or the move, and the count only at the end.
bool plainFeed(Plain* s, const pnf::Row& row) {
  pnf::Chart& c = s->chart;
  if (s->error != pnf::BuildError::None) return false;
  const bool finite = std::isfinite(row.high) && std::isfinite(row.low) && std::isfinite(row.close);
  const bool percent = c.scale.kind == pnf::ScaleKind::Percent;
  // Only the percent scale needs prices above zero; the others accept zero and negatives. All
  // three prices are tested even when the method uses the close alone, and a value that is not
  // finite is reported as NotANumber before its sign is considered.
  if (!finite || (percent && !(row.high > 0 && row.low > 0 && row.close > 0))) {
    s->error = finite ? pnf::BuildError::PriceNotPositive : pnf::BuildError::NotANumber;
    s->errorRow = c.rows;
    return false;
  }
  const bool byClose = c.method == pnf::Method::Close;
  if (!s->started) {
    // The start level comes from the close by levelUp under every method. After that a Close chart
    // waits for the next row, while the high/low methods may already move on this row's high or
    // low.
    const pnf::Level k0 = pnf::levelUp(c.scale, row.close);
    if (k0 >= pnf::LEVEL_LIMIT || k0 <= -pnf::LEVEL_LIMIT) {
      s->error = pnf::BuildError::OutOfRange;
      s->errorRow = c.rows;
      return false;
    }
    s->started = true;
    s->first = k0;
    s->firstTime = row.time;
    if (!byClose && !plainMove(s, row.high, row.low, 0, row.time)) return false;
  } else if (!plainMove(s, byClose ? row.close : row.high, byClose ? row.close : row.low, c.rows, row.time)) {
    return false;
  }
  // Counted only after the move, which used c.rows as this row's index for its run and for any
  // error.
  c.rows++;
  c.last = row;
  return true;
}

void checkShape(const pnf::Chart& c) {
  const int64_t r = c.reversal;
  size_t run = 0;
  for (size_t j = 0; j < c.columns.size(); j++) {
    const pnf::Column& col = c.columns[j];
    check(col.bottom <= col.top, "a column's bottom above its top");
    check(col.top < pnf::LEVEL_LIMIT && col.bottom > -pnf::LEVEL_LIMIT, "a level beyond LEVEL_LIMIT");
    // run is the total of the runs of the columns before this one, so firstRun must continue
    // exactly where the previous column stopped, with no gap or overlap.
    check(col.firstRun == run && col.runCount >= 1, "runs not column by column");
    run += col.runCount;
    check(run <= c.runs.size(), "a column's runs beyond the chart's");
    if (j > 0) {
      const pnf::Column& p = c.columns[j - 1];
      check(col.rising != p.rising, "columns do not alternate");
      check(col.boxes() >= r, "a reversal of fewer than R boxes");
      if (col.rising) check(col.bottom == p.bottom + 1, "an X column not one box above the O column's bottom");
      else check(col.top == p.top - 1, "an O column not one box below the X column's top");
      if (col.rising) check(col.top >= p.bottom + r, "an X column short of the reversal");
      else check(col.bottom <= p.top - r, "an O column short of the reversal");
    }
    // Runs in filling order, from the column's first box, each filling at least one box.
    const pnf::BoxRun* runs = &c.runs[col.firstRun];
    check(runs[0].from == col.start(), "the first run not at the column's first box");
    for (size_t i = 0; i < col.runCount; i++) {
      const pnf::BoxRun& b = runs[i];
      check(b.from >= col.bottom && b.from <= col.top, "a run outside its column");
      check(b.row >= 0 && b.row < c.rows, "a run's row not fed");
      if (i > 0) {
        check(col.rising ? b.from > runs[i - 1].from : b.from < runs[i - 1].from, "runs out of filling order");
        check(b.row > runs[i - 1].row, "a column's runs not by rising rows");
      }
      // boxAt finds this run at its first box, the box before the next one, and between.
      const pnf::Level last = i + 1 < col.runCount ? runs[i + 1].from - (col.rising ? 1 : -1) : col.end();
      // A run ends one box before the next run's start. In an X column with runs from 11 and 14
      // the first covers 11 to 13; in an O column with runs from 20 and 17 it covers 20 to 18. The
      // test compares addresses, so boxAt must return the chart's own element and not an equal
      // one.
      const pnf::Level mid = b.from + (last - b.from) / 2;
      for (pnf::Level k : {b.from, last, mid})
        check(&pnf::boxAt(c, col, k) == &b, "boxAt misses a box's run");
    }
    if (j > 0) {
      const pnf::BoxRun& pl = c.runs[col.firstRun - 1];
      // A row makes one move at most, so the row that opens a column cannot also be the last one
      // that filled the column before.
      check(runs[0].row > pl.row, "a column begun before the previous one's last row");
    }
  }
  check(run == c.runs.size(), "runs no column holds");
}

// Compares what the rows produced: columns, runs and the row count. Scale, method and reversal are
// left out because the caller gives both charts the same ones.
bool sameChart(const pnf::Chart& a, const pnf::Chart& b) {
  if (a.columns.size() != b.columns.size() || a.runs.size() != b.runs.size() || a.rows != b.rows) return false;
  for (size_t i = 0; i < a.columns.size(); i++) {
    const pnf::Column &x = a.columns[i], &y = b.columns[i];
    if (x.rising != y.rising || x.bottom != y.bottom || x.top != y.top || x.firstRun != y.firstRun ||
        x.runCount != y.runCount)
      return false;
  }
  for (size_t i = 0; i < a.runs.size(); i++)
    if (a.runs[i].from != b.runs[i].from || a.runs[i].row != b.runs[i].row || a.runs[i].time != b.runs[i].time)
      return false;
  return true;
}

// Relies on checkShape having passed, since the indices two columns back assume that X and O
// alternate. The trend line is rebuilt from the LineStart events as they come, so a LineBreak is
// judged against the latest start before it in the list.
void checkAnalysis(const pnf::Chart& c, const pnf::Analysis& a) {
  const size_t n = c.columns.size();
  check(a.hasColumn == (n > 0), "hasColumn");
  pnf::TrendLine line;  // the line in force, from the starts
  int64_t lastRow = -1;
  for (size_t i = 0; i < a.events.size(); i++) {
    const pnf::Event& e = a.events[i];
    check(e.column < n, "an event's column");
    const pnf::Column& col = c.columns[e.column];
    // Equal rows are allowed, because one row can cause several events.
    check(e.row >= lastRow, "events not in the order of their rows");
    lastRow = e.row;
    // A line start is exempt: it sits one box outside its column, and that column may lie before
    // the one that caused the line.
    if (e.kind != pnf::EventKind::LineStart) {
      check(e.level >= col.bottom && e.level <= col.top, "an event off its column's boxes");
      const pnf::BoxRun& run = pnf::boxAt(c, col, e.level);
      check(run.row == e.row && run.time == e.time, "an event's row is not its box's");
    }
    switch (e.kind) {
      case pnf::EventKind::BuySignal:
        check(col.rising && e.column >= 2, "a buy in an O column");
        // Two columns back is the previous column of the same kind. With that X top at 20 and a
        // column from 18 to 23, the signal belongs at 21, the first box to pass it, not at 23.
        check(e.level > c.columns[e.column - 2].top, "a buy not above the previous X top");
        check(col.top > c.columns[e.column - 2].top, "a buy column that does not pass the previous top");
        check(e.level == std::max(col.bottom, c.columns[e.column - 2].top + 1), "a buy past its first box");
        check(e.pattern != pnf::Pattern::None && pnf::signalAt(c, e.column) == e.pattern, "a buy's pattern");
        break;
      case pnf::EventKind::SellSignal:
        check(!col.rising && e.column >= 2, "a sell in an X column");
        check(e.level < c.columns[e.column - 2].bottom, "a sell not below the previous O bottom");
        // The mirror of the buy: with the previous O bottom at 10 and a column from 15 down to 7,
        // the signal belongs at 9.
        check(e.level == std::min(col.top, c.columns[e.column - 2].bottom - 1), "a sell past its first box");
        check(e.pattern != pnf::Pattern::None && pnf::signalAt(c, e.column) == e.pattern, "a sell's pattern");
        break;
      case pnf::EventKind::BullishObjective:
      case pnf::EventKind::BearishObjective: {
        const bool bull = e.kind == pnf::EventKind::BullishObjective;
        // The source is the column that gave the signal and the event stands in the one after it,
        // because the signal column's length is final only once the next column has begun.
        check(e.source < n && e.source + 1 == e.column, "an objective not counted at its signal column's end");
        check(c.columns[e.source].rising == bull, "an objective of the wrong kind of column");
        check(pnf::signalAt(c, e.source) != pnf::Pattern::None, "an objective of a column with no signal");
        const double t = pnf::objectivePrice(c, e.source);
        // NaN never equals itself, so a count that comes out as NaN on both sides needs its own
        // test.
        check(t == e.target || (std::isnan(t) && std::isnan(e.target)), "an objective's count");
        check(e.level == col.start(), "an objective not at its column's first box");
        // Met by the first later column of its kind that reaches the count (within 1e-9 of
        // it, and past the signal column's end), cancelled by an opposite signal before that, else open.
        {
          pnf::ObjectiveStatus want = pnf::ObjectiveStatus::Open;
          size_t at = pnf::NO_INDEX;
          // The tolerance is relative: a target of 500 allows 5e-7. For an infinite or NaN target
          // it is 0, and a NaN target then fails both comparisons, so such an objective can be
          // cancelled but not met.
          const double tol = std::isfinite(e.target) ? 1e-9 * std::fabs(e.target) : 0;
          // Walks the columns from the event on and stops at the first outcome. Columns of the
          // objective's own kind can only meet it and those of the other kind can only cancel it,
          // so one column never does both.
          for (size_t j = e.column; j < n && at == pnf::NO_INDEX; j++) {
            const pnf::Column& d = c.columns[j];
            if (d.rising == bull && j > e.column) {
              // (past the signal column's own end, which falls short of its count however
              // many boxes the tolerance spans)
              const pnf::Column& sc = c.columns[e.source];
              const double end = pnf::levelPrice(c.scale, bull ? d.top : d.bottom);
              if ((bull ? d.top > sc.top : d.bottom < sc.bottom) && (bull ? end >= e.target - tol : end <= e.target + tol)) {
                want = pnf::ObjectiveStatus::Met;
                at = j;
              }
            } else if (d.rising != bull && j >= 2 && pnf::signalAt(c, j) != pnf::Pattern::None) {
              want = pnf::ObjectiveStatus::Cancelled;
              at = j;
            }
          }
          // Printed before the check below aborts, and only on a mismatch. The %.17g form gives
          // enough digits to recover the exact double.
          if (e.status != want && getenv("FUZZ_PNF_DUMP")) {
            for (size_t j = 0; j < n; j++)
              fprintf(stderr, "column %zu %c %lld..%lld (%.17g..%.17g) signal %d\n", j, c.columns[j].rising ? 'X' : 'O',
                      static_cast<long long>(c.columns[j].bottom), static_cast<long long>(c.columns[j].top),
                      pnf::levelPrice(c.scale, c.columns[j].bottom), pnf::levelPrice(c.scale, c.columns[j].top),
                      static_cast<int>(pnf::signalAt(c, j)));
            fprintf(stderr, "objective at %zu from %zu target %.17g status %d done %zu; want %d at %zu; scale %d box %g pct %g R %d\n",
                    e.column, e.source, e.target, static_cast<int>(e.status), e.doneColumn, static_cast<int>(want), at,
                    static_cast<int>(c.scale.kind), c.scale.box, c.scale.percent, c.reversal);
          }
          check(e.status == want, "an objective's status is not the first thing that befell it");
          if (want != pnf::ObjectiveStatus::Open) check(e.doneColumn == at, "an objective done in another column");
        }
        if (e.status != pnf::ObjectiveStatus::Open) {
          check(e.doneColumn < n && e.doneColumn >= e.column, "where an objective was done");
          const pnf::Column& d = c.columns[e.doneColumn];
          check(e.doneLevel >= d.bottom && e.doneLevel <= d.top, "an objective done off a box");
          if (e.status == pnf::ObjectiveStatus::Met) check(d.rising == bull, "met by the other kind of column");
        }
        break;
      }
      case pnf::EventKind::LineStart:
        check(e.source < n && e.column <= e.source, "a line starting after its cause");
        // source means different things by event: for a start it is the column that caused the
        // line, for a break the column where the line began. Both are kept here for the LineBreak
        // case.
        line.kind = e.line;
        line.startColumn = e.column;
        line.startLevel = e.level;
        line.sinceColumn = e.source;
        if (e.line == pnf::LineKind::BullishSupport) check(e.level == c.columns[e.column].bottom - 1, "a support line's start");
        else check(e.level == c.columns[e.column].top + 1, "a resistance line's start");
        break;
      case pnf::EventKind::LineBreak: {
        check(line.kind == e.line && e.source == line.startColumn, "a break of no line in force");
        check(e.column > line.sinceColumn, "a break in the column that started the line");
        const pnf::Level at = pnf::lineLevelAt(line, e.column);
        if (e.line == pnf::LineKind::BullishSupport) {
          // Strictly below: a column that only touches the line's level has not broken it. The
          // same holds the other way up for resistance.
          check(!col.rising && e.level < at && col.bottom < at, "a support break not below the line");
        } else {
          check(col.rising && e.level > at && col.top > at, "a resistance break not above the line");
        }
        break;
      }
      default:
        break;
    }
  }
  if (n > 0) {
    // If no line was started, the default-made line must have the same kind as the analysis
    // reports.
    check(a.line.kind == line.kind, "the line in force is not the last started");
    if (a.signal != pnf::NO_INDEX) {
      check(a.signal < a.events.size(), "the signal in force");
      const pnf::EventKind k = a.events[a.signal].kind;
      check(k == pnf::EventKind::BuySignal || k == pnf::EventKind::SellSignal, "the signal in force is none");
    }
    for (size_t o : a.openObjectives) {
      check(o < a.events.size(), "an open objective");
      check(a.events[o].status == pnf::ObjectiveStatus::Open, "an open objective not open");
    }
    const pnf::Column& last = c.columns.back();
    // The level that would start a new column, as in plainMove: an X top of 20 with R = 3 gives
    // 17.
    check(a.reverseLevel == (last.rising ? last.top - c.reversal : last.bottom + c.reversal), "the reversing level");
  }
}

void checkLayout(const pnf::Chart& c, const ChartReading& reading, int width, int height, int64_t firstColumn,
                 unsigned show) {
  LayoutView view;
  view.width = width;
  view.height = height;
  view.maxRows = 200;
  view.firstColumn = firstColumn;
  view.show = show;
  view.titleParts = {"fuzz", "traditional", "reversal 3", "high/low"};
  ChartLayout layout;
  layoutChart(c, &reading, view, &layout);
  check(layout.slots >= 0 && layout.rows >= 0 && layout.height >= 0, "a layout of negative size");
  // A height of 0 means as tall as needed, and then maxRows, set to 200 above, is the bound.
  check(layout.rows <= (height > 0 ? height : 200), "more rows than the view has");
  if (height > 0) check(layout.height <= height, "a layout taller than its view");
  check(static_cast<int64_t>(layout.columns.size()) == layout.columnCount, "columns shown");
  for (const LaidColumn& col : layout.columns) {
    check(col.index >= 0 && col.index < static_cast<int64_t>(c.columns.size()), "a laid column's index");
    check(col.x >= 0 && col.x < layout.slots, "a laid column outside the slots");
  }
  for (const LaidLabel& l : layout.labels) check(l.row >= 0 && l.row < layout.rows, "a label outside the rows");
  // On a fixed or traditional scale every level has a price of its own (a percent scale's
  // digits may not tell two neighbours apart), but for prices whose digits reach the last
  // places of a double (levels near LEVEL_LIMIT, 12 decimals of a price of 478).
  constexpr pnf::Level kDistinct = pnf::Level{1} << 49;
  // Only neighbouring labels are compared, and only where a double can tell them apart. A price of
  // 478 with 12 decimals scales to 4.78e14, over 1e13, and is let off; 19.75 with 2 decimals
  // scales to 1975 and must differ from its neighbour.
  if (c.scale.kind != pnf::ScaleKind::Percent)
    for (size_t i = 1; i < layout.labels.size(); i++)
      if (layout.labels[i].text == layout.labels[i - 1].text && std::abs(layout.labels[i].level) < kDistinct &&
          std::fabs(pnf::levelPrice(c.scale, layout.labels[i].level)) * std::pow(10.0, layout.decimals) < 1e13) {
        if (getenv("FUZZ_PNF_DUMP"))
          fprintf(stderr, "levels %lld and %lld both %s (scale %d box %.17g)\n",
                  static_cast<long long>(layout.labels[i - 1].level), static_cast<long long>(layout.labels[i].level),
                  layout.labels[i].text.c_str(), static_cast<int>(c.scale.kind), c.scale.box);
        check(false, "two levels labelled alike");
      }
  for (const LaidMonth& m : layout.months)
    check(m.x >= 0 && m.x < layout.slots && m.row >= 0 && m.row < layout.rows, "a month outside the grid");
  for (const LaidTrend& t : layout.trend)
    check(t.x >= 0 && t.x < layout.slots && t.row >= 0 && t.row < layout.rows, "a trend cell outside the grid");
  for (const LaidSignal& s : layout.signals)
    check(s.x >= 0 && s.x < layout.slots && s.row >= 0 && s.row < layout.rows, "a signal outside the grid");
  for (const LaidYear& y : layout.years) check(y.x >= 0 && y.x < layout.slots, "a year outside the slots");
  // A view too narrow for its labels may still show one column: with plotX 10 and width 3 the
  // slots may reach 11. Otherwise they must end within the width.
  check(layout.plotX + layout.slots <= std::max(width, layout.plotX + 1), "slots beyond the width");
  CellFrame frame;
  drawCells(layout, width, &frame);
  check(frame.width == width && frame.cells.size() == static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height),
        "a frame of the wrong size");
  std::string text;
  appendCellsText(frame, (show & 1) != 0, &text);
  // The cast matters where char is signed: a byte such as 0xE2 would be negative and fail the
  // comparison with 0x20. Newline and escape are the only control bytes below 0x20 let through.
  for (char ch : text) check(ch == '\n' || ch == '\x1b' || static_cast<unsigned char>(ch) >= 0x20, "a control byte drawn");
}

}  // namespace

// A viewport from bytes: any first column, a top level near the chart's or far from it,
// widths from 1, heights of 0 (as tall as needed) on, boxes and characters in cells or
// pixels.
void checkViewOf(const pnf::Chart& c, const ChartReading& reading, const uint8_t* v) {
  // Reads v[0] to v[5], so the caller must supply six bytes.
  LayoutView view;
  const int64_t n = static_cast<int64_t>(c.columns.size());
  // Below 200 the byte is -1 when divisible by 4, else a share of the chart: 101 with 50 columns
  // gives column 25. From 200 on it points at or past the end: 210 gives column 60 of 50.
  view.firstColumn = v[0] < 200 ? (v[0] % 4 == 0 ? -1 : static_cast<int64_t>(v[0]) * n / 200) : v[0] - 200 + n;
  // An empty chart has no last column to ask, so the top is then placed around level 0.
  const pnf::Level end = n ? c.columns.back().end() : 0;
  switch (v[1] % 4) {
    case 0: view.top = LEVEL_AUTO; break;
    // Within 31 levels of the last column's end, above or below.
    case 1: view.top = end + (static_cast<int>(v[1]) - 128) / 4; break;
    case 2: view.top = (v[1] & 4 ? 1 : -1) * (pnf::LEVEL_LIMIT + static_cast<pnf::Level>(v[1]) * (pnf::LEVEL_LIMIT / 16)); break;
    // The two ends of the 64-bit range, where careless arithmetic on the top level would overflow.
    // INT64_MIN + 1 is the lowest value that can still be negated.
    default: view.top = v[1] & 4 ? INT64_MAX : INT64_MIN + 1; break;
  }
  const bool pixels = v[2] & 1;
  // From 1 to 256 cells, or 1 to 1021 pixels in steps of 4.
  view.width = 1 + v[3] * (pixels ? 4 : 1);
  view.height = v[2] & 2 ? 0 : (v[4] % 80) * (pixels ? 4 : 1);
  view.maxRows = 1 + v[4] % 120;
  if (pixels) {
    view.boxWidth = 1 + v[5] % 9;
    view.boxHeight = 1 + (v[5] >> 4) % 9;
    view.charWidth = 6 + (v[2] >> 2) % 4;
    view.lineHeight = 8 + (v[2] >> 4) % 8;
  }
  view.show = v[5] & 0x80 ? SHOW_ALL : (static_cast<unsigned>(v[5]) * 7u) & SHOW_ALL;
  view.titleParts = {"fuzz", "a long name of a scale", "reversal 9"};
  ChartLayout layout;
  layoutChart(c, &reading, view, &layout);
  check(layout.rows >= 0 && layout.slots >= 0, "a layout of negative size");
  for (const LaidColumn& col : layout.columns) check(col.x >= 0 && col.x < layout.slots, "a laid column outside the slots");
  for (const LaidLabel& l : layout.labels) check(l.row >= 0 && l.row < layout.rows, "a label outside the rows");
  for (const LaidTrend& t : layout.trend)
    check(t.x >= 0 && t.x < layout.slots && t.row >= 0 && t.row < layout.rows, "a trend cell outside the grid");
  for (const LaidSignal& g : layout.signals)
    check(g.x >= 0 && g.x < layout.slots && g.row >= 0 && g.row < layout.rows, "a signal outside the grid");
  for (const LaidMonth& m : layout.months)
    check(m.x >= 0 && m.x < layout.slots && m.row >= 0 && m.row < layout.rows, "a month outside the grid");
  // Drawn in cells only. The text is not compared with anything; drawing it just has to finish for
  // any view.
  if (!pixels) {
    CellFrame frame;
    drawCells(layout, view.width, &frame);
    std::string text;
    appendCellsText(frame, true, &text);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last six bytes of a longer input are a viewport.
  const uint8_t* viewBytes = size >= 16 ? data + size - 6 : nullptr;
  // The viewport is cut off the end so that it does not pass for rows. Of 40 bytes, 34 go to the
  // chart: 5 for the header and 27 for nine rows, with 2 left unused.
  Bytes in{data, viewBytes ? size - 6 : size};
  const pnf::Scale scale = scaleOf(&in);
  const uint8_t m = in.take();
  const pnf::Method method = m % 3 == 0 ? pnf::Method::HighLow : m % 3 == 1 ? pnf::Method::LowHigh : pnf::Method::Close;
  const int reversal = 1 + in.take() % 9;
  // The price the first row moves from, needed when that row is a repeat, a jump or a walk instead
  // of a table price.
  double last = kPrices[in.take() % (sizeof kPrices / sizeof kPrices[0])];

  pnf::Builder b;
  pnf::builderStart(&b, scale, method, reversal);
  Plain plain;
  plain.chart.scale = scale;
  plain.chart.method = method;
  plain.chart.reversal = reversal;
  std::vector<pnf::Row> rows;
  // Stops when fewer than three bytes are left, so no row is padded with zeros, and after 2000
  // rows to bound the time one input takes.
  for (int64_t i = 0; in.n >= 3 && i < 2000; i++) {
    const pnf::Row r = rowOf(&in, &last, i);
    // Kept before it is fed, so a refused row is in the list too and buildChart below must refuse
    // it at the same index.
    rows.push_back(r);
    const bool fed = pnf::builderFeed(&b, r);
    const bool plainFed = plainFeed(&plain, r);
    check(fed == plainFed, "the builder and the plain chart differ on a row's refusal");
    if (!fed) break;
  }
  // A refusal does not end the run: the chart up to the refused row must still match, and is
  // analysed and laid out like a finished one.
  check(b.error == plain.error && b.errorRow == plain.errorRow, "the builder's error is not the plain one");
  check(sameChart(b.chart, plain.chart), "the builder's chart is not the plain one");
  checkShape(b.chart);

  // The whole of it at once gives the same chart.
  pnf::Chart whole;
  int64_t errorRow = -1;
  const pnf::BuildError e = pnf::buildChart(rows, scale, method, reversal, &whole, &errorRow);
  check(e == b.error && errorRow == b.errorRow, "buildChart's error is not the builder's");
  check(sameChart(whole, b.chart), "buildChart's chart is not the builder's");

  pnf::Analysis analysis;
  pnf::analyzeChart(b.chart, &analysis);
  checkAnalysis(b.chart, analysis);

  ChartReading reading;
  readingOf(b.chart, analysis, &reading);
  const int64_t n = static_cast<int64_t>(b.chart.columns.size());
  // Four fixed views: full height, a small window starting mid-chart, one of 3 by 2 cells that has
  // hardly any room, and a wide one without the title. They run for every input, also one too
  // short to carry its own viewport.
  checkLayout(b.chart, reading, 80, 0, -1, SHOW_ALL);
  checkLayout(b.chart, reading, 20, 12, n / 2, SHOW_ALL);
  checkLayout(b.chart, reading, 3, 2, 0, SHOW_LABELS | SHOW_TREND);
  checkLayout(b.chart, reading, 200, 60, -1, SHOW_ALL & ~SHOW_TITLE);
  if (viewBytes) checkViewOf(b.chart, reading, viewBytes);
  return 0;
}
