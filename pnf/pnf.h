#pragma once
// pnf/pnf.h: the chartist's point-and-figure: box scales, price methods, and the columns
// with the row that filled each box.
//
// Plain structs in, plain structs out: no globals, no input or output, nothing a caller on
// another thread could see, so a scan charts many series on many threads at once. A caller
// owns every struct it passes; a Builder is the state of one chart under construction and is
// fed one row at a time, so that a file of any length is charted without holding its rows.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pnf {

// ---- Rows -------------------------------------------------------------------------------

// The time of a row as one whole number that sorts as the rows do: YYYYMMDDhhmmss as it was
// written (a date alone has hhmmss 0; no zone is applied). timeDate and timeYear take it
// apart for month codes and years.
using Time = int64_t;
constexpr Time makeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return ((((static_cast<Time>(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}
constexpr int32_t timeDate(Time t) { return static_cast<int32_t>(t / 1000000); }  // YYYYMMDD
// The time of a date YYYYMMDD at the start of its day (0 stays 0: no date).
constexpr Time timeOfDate(int32_t date) { return static_cast<Time>(date) * 1000000; }
constexpr int timeYear(Time t) { return static_cast<int>(t / 10000000000); }

struct Row {
  Time time;
  double high, low, close;  // a close-only row has high = low = close
};

// ---- Scales -----------------------------------------------------------------------------

// A scale is an increasing sequence of price levels L(k), k a whole number; a box is the
// step between two neighbouring levels.
enum class ScaleKind : uint8_t {
  Fixed,        // L(k) = k * box
  Traditional,  // the box by the price's band; L(0) = 0, every band edge a level
  Percent,      // L(k) = (1 + percent/100)^k, L(0) = 1
};

struct Scale {
  ScaleKind kind = ScaleKind::Traditional;
  double box = 0;      // Fixed: the box size (> 0)
  double percent = 0;  // Percent: the step in percent (0 < percent < 100)
};

constexpr Scale fixedScale(double box) { return Scale{ScaleKind::Fixed, box, 0}; }
constexpr Scale traditionalScale() { return Scale{ScaleKind::Traditional, 0, 0}; }
constexpr Scale percentScale(double percent) { return Scale{ScaleKind::Percent, 0, percent}; }

// Level numbers are 64-bit: a fixed box of 0.0001 under a price of 1e12 still has a number.
using Level = int64_t;

// The price of level k.
double levelPrice(const Scale& scale, Level k);

// up(p): the largest k with L(k) <= p, the highest level a rising price fills.
// down(p): the smallest k with L(k) >= p, the lowest level a falling price fills.
// p is on L(k) when |p - L(k)| <= 1e-9 * |L(k)|, and then up(p) = down(p) = k.
// A percent scale takes prices > 0 only (the caller refuses the others).
Level levelUp(const Scale& scale, double price);
Level levelDown(const Scale& scale, double price);

// The size of the box below level k, L(k) - L(k - 1).
inline double boxBelow(const Scale& scale, Level k) { return levelPrice(scale, k) - levelPrice(scale, k - 1); }

// atr:N: a fixed scale whose box is the mean true range of the last N rows (all of them if
// fewer), rounded to 3 significant digits as printf's %.3g writes it. A row's true range is
// max(high - low, |high - previous close|, |low - previous close|); the first row's is
// high - low. False when that box is not a positive number (no scale).
bool atrScale(std::span<const Row> rows, int n, Scale* out);

// The same from the true ranges a reader kept (the last n of them, in order) without holding
// the rows: trueRanges are already computed as above.
bool atrScaleFromRanges(std::span<const double> trueRanges, Scale* out);

// ---- Columns ----------------------------------------------------------------------------

enum class Method : uint8_t {
  HighLow,  // extension first: in an X column the high, and the low only if it did not rise
  LowHigh,  // reversal first
  Close,    // HighLow with high = low = close
};

// The boxes a row filled, as one run: a row that carries a column up 40 boxes (or a bad tick
// 1e12 boxes) costs one run, so no chart's memory grows with a price's size. A column's runs
// are in the order they were filled: an X column's from its bottom up, an O column's from its
// top down. A run covers the levels from `from` on, in that direction, to the level before
// the next run's `from` (the last run: to the column's end).
struct BoxRun {
  Level from;
  int64_t row;  // the row that filled them: its number in the series (0 is the first row fed)
  Time time;    // and its time
};

struct Column {
  bool rising;        // X (true) or O
  Level bottom, top;  // level numbers of its lowest and highest box
  size_t firstRun, runCount;  // its runs in Chart::runs
  int64_t boxes() const { return top - bottom + 1; }
  Level start() const { return rising ? bottom : top; }  // its first box
  Level end() const { return rising ? top : bottom; }    // its newest box
};

// The levels a chart is drawn on are kept within +-2^53 (every one exact as a double); a
// price beyond them is refused.
constexpr Level LEVEL_LIMIT = Level{1} << 53;

struct Chart {
  Scale scale;
  Method method = Method::HighLow;
  int reversal = 3;
  std::vector<Column> columns;
  std::vector<BoxRun> runs;  // every column's runs, column by column
  int64_t rows = 0;          // rows fed
  Row last{};                // the last row fed (its close is the last close)
};

// The run that filled level k of column c (bottom <= k <= top): the last run whose `from`
// the level has reached, by a binary search without branches to mispredict (the boxes asked
// about, an analysis's events, follow no pattern a predictor could guess).
inline const BoxRun& boxAt(const Chart& chart, const Column& c, Level k) {
  const BoxRun* base = chart.runs.data() + c.firstRun;
  const Level toward = c.rising ? 1 : -1;  // the direction the runs go
  size_t n = c.runCount;
  while (n > 1) {
    const size_t half = n / 2;
    base = (base[half].from - k) * toward <= 0 ? base + half : base;
    n -= half;
  }
  return *base;
}

// Why a chart could not be built.
enum class BuildError : uint8_t {
  None,
  PriceNotPositive,  // a percent scale met a price <= 0 (errorRow names the row)
  NotANumber,        // a price that is NaN or infinite (errorRow names the row)
  OutOfRange,        // a price whose level lies beyond LEVEL_LIMIT at this scale (errorRow)
};

// One chart under construction. Set it up with builderStart, feed it the rows in order, and
// read builder.chart (a chart of zero columns: no price ever filled a second box).
struct Builder {
  Chart chart;
  BuildError error = BuildError::None;
  int64_t errorRow = -1;
  // The state between rows: the builder's own (its fields may change with its implementation).
  enum class Phase : uint8_t { NoRow, FirstBox, Rising, Falling };
  Phase phase = Phase::NoRow;
  Level first = 0;  // k0: the first row's box, until the first column is made
  Time firstTime = 0;
  // The two levels a row may reach next (up: the next box of an X column, or an O column's
  // reversal; down the other way), and the prices below (above) which a price surely does
  // not reach them: a row within both moves nothing and costs two comparisons.
  Level upLevel = 0, downLevel = 0;
  double upCut = 0, downCut = 0;
  double upPrice = 0, downPrice = 0;  // L(upLevel), L(downLevel)
  // What finding the level a price reaches beyond them needs: 1 / the box beyond each, the
  // price below that box (down), and how near a box's ends a price must not be for its box
  // to be sure.
  double upStep = 0, downStep = 0, downBase = 0;
  double upMargin = 0, downMargin = 0;
  double floorPrice = 0;  // a price must be above it (0 on a percent scale)
  // The prices of the levels looked at lately (traditional and percent scales), by k modulo
  // the table's size: a crossing finds its levels here rather than by pow or the bands.
  struct LevelSlot {
    Level k;
    double price;
  };
  std::vector<LevelSlot> levels;
};

void builderStart(Builder* b, const Scale& scale, Method method, int reversal);
// False (and b->error set) when the row cannot be charted; the rows fed before it stand.
bool builderFeed(Builder* b, const Row& row);

// The whole of it over rows in memory.
BuildError buildChart(std::span<const Row> rows, const Scale& scale, Method method, int reversal, Chart* out,
                      int64_t* errorRow = nullptr);

}  // namespace pnf
