#pragma once
// The columns of a series by a plain re-statement of the rules, written for reading rather
// than speed: every comparison in double, std::floor and std::ceil, no cap on the number of
// columns. The oracle of chart's engine tests and of boxfolio's.
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace refcols {

// A column, with the rows (0-based) that moved its open end and the end they left it at, in
// order; the first is the row that opened it.
struct RefColumn {
  bool rising;
  float bottom, top;
  std::vector<std::pair<size_t, float>> moves;
};

// The columns of rows (anything with a float high and low). Where ends is given, it gets the
// open end of the current column after each row (0 while there is none).
template <typename Row>
std::vector<RefColumn> referenceColumns(const std::vector<Row>& rows, float box, float reversal,
                                        std::vector<float>* ends = nullptr) {
  std::vector<RefColumn> out;
  if (ends) ends->assign(rows.size(), 0.0f);
  if (rows.size() < 2) return out;
  const double a = std::ceil(static_cast<double>(rows[0].high));
  const double b = std::ceil(static_cast<double>(rows[0].low));
  int direction = 0;
  for (size_t i = 1; i < rows.size() && direction == 0; i++) {
    if (static_cast<double>(rows[i].high) >= a + reversal) direction = 1;
    else if (static_cast<double>(rows[i].low) <= b - reversal) direction = -1;
  }
  if (direction == 0) return out;
  out.push_back(RefColumn{direction == 1, static_cast<float>(b), static_cast<float>(a),
                          {{0, static_cast<float>(direction == 1 ? a : b)}}});
  auto openEnd = [](const RefColumn& k) { return k.rising ? k.top : k.bottom; };
  if (ends) (*ends)[0] = openEnd(out.back());
  const double r = static_cast<double>(box) * reversal;
  for (size_t i = 1; i < rows.size(); i++) {
    const float h = static_cast<float>(std::floor(static_cast<double>(rows[i].high)));
    const float l = static_cast<float>(std::ceil(static_cast<double>(rows[i].low)));
    RefColumn& k = out.back();
    if (k.rising) {
      if (h > k.top) {
        k.top = h;
        k.moves.push_back({i, h});
      } else if (l <= k.top - r) {
        out.push_back(RefColumn{false, l, k.top - box, {{i, l}}});
      }
    } else {
      if (l < k.bottom) {
        k.bottom = l;
        k.moves.push_back({i, l});
      } else if (h >= k.bottom + r) {
        out.push_back(RefColumn{true, k.bottom + box, h, {{i, h}}});
      }
    }
    if (ends) (*ends)[i] = openEnd(out.back());
  }
  return out;
}

}  // namespace refcols
