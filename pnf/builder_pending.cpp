// pnf/builder_pending.cpp: stands for the column builder until it lands (no columns).
#include "pnf/pnf.h"

namespace pnf {

// Assigning a fresh Builder first clears the rows, columns and error of any earlier chart, so one
// Builder can be started again.
void builderStart(Builder* b, const Scale& scale, Method method, int reversal) {
  *b = Builder{};
  b->chart.scale = scale;
  b->chart.method = method;
  b->chart.reversal = reversal;
}

bool builderFeed(Builder* b, const Row& row) {
  // Prices are not looked at, so every row is accepted.
  b->chart.rows++;
  b->chart.last = row;
  return true;
}

BuildError buildChart(std::span<const Row> rows, const Scale& scale, Method method, int reversal, Chart* out,
                      int64_t* errorRow) {
  Builder b;
  builderStart(&b, scale, method, reversal);
  for (const Row& r : rows) builderFeed(&b, r);
  // -1 means no row was refused; errorRow may be null.
  if (errorRow) *errorRow = -1;
  *out = b.chart;
  return BuildError::None;
}

}  // namespace pnf
