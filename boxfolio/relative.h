#pragma once
// boxfolio/relative.h: the relative strength of a series against a benchmark, a close-only
// series any command charts like another.
#include <span>
#include <vector>

#include "pnf/pnf.h"

// 100 * close(series) / close(benchmark) over the rows whose times are equal in both (as
// written: no zone is applied), at the series' times; a row whose benchmark close is 0 is
// left out, and so is every row of either without its partner. Both inputs in time order
// (as the loaders give them); of equal times in one input, the last row counts. Each out
// row has high = low = close. Pure: no input or output, any thread.
void relativeStrength(std::span<const pnf::Row> series, std::span<const pnf::Row> benchmark, std::vector<pnf::Row>* out);
