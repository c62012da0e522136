#pragma once
// boxfolio/bullish.h: the bullish percent of a set of tickers, and the status of its own
// chart. Pure functions over plain structs: a scan keeps one tally a thread and adds the
// tallies up at the end, so the counts are the same for every number of threads.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pnf/analysis.h"
#include "pnf/pnf.h"

// The signal a ticker is on from a row on: a buy or a sell signal's box was filled by it.
struct SignalChange {
  int64_t row;  // the row that filled the signal's box
  bool buy;
};

// The signal changes of an analysis, in row order.
void signalChanges(const pnf::Analysis& analysis, std::vector<SignalChange>* out);

// Counts by date: of the tickers with a row that day, how many were on a buy signal after
// their last row of the day. Dates are kept in pages of a month, made when first used, so a
// tally's memory follows the months its tickers cover, not the span of the calendar.
struct BullishTally {
  int32_t firstMonth = 0;                      // the month of pageOfMonth[0] (year * 12 + month - 1 from year 1000)
  std::vector<int32_t> pageOfMonth;            // the months from firstMonth to pages, -1: none
  std::vector<std::array<uint32_t, 62>> pages;  // a month's days: tickers [0, 31), on_buy [31, 62)
  std::vector<int32_t> monthOfPage;            // the month of each page
};

// Adds one ticker: its rows' times in time order and its signal changes.
void tallyTicker(std::span<const pnf::Time> times, std::span<const SignalChange> changes, BullishTally* tally);
// Adds one tally into another.
void mergeTally(const BullishTally& from, BullishTally* into);

struct BullishDay {
  int32_t date;  // YYYYMMDD
  uint32_t onBuy, tickers;
  double percent;  // 100 * onBuy / tickers
};
// The days of a tally in date order.
std::vector<BullishDay> bullishDays(const BullishTally& tally);

// The CSV a scan writes: date,percent,on_buy,tickers, the percent in the shortest text that
// reads back as the same double.
std::string bullishCsv(std::span<const BullishDay> days);

// The status of the bullish percent's own chart: fixed:2, reversal 3, close; the first of
// these that holds for its last column.
enum class BullishStatus : uint8_t {
  BullConfirmed,   // the last column gave a buy signal
  BearConfirmed,   // a sell
  BullAlert,       // an X column, the O column before it having ended at or below 30 (or its own bottom, if first)
  BearAlert,       // an O column, the X column before it having ended at or above 70 (or its own top, if first)
  BullCorrection,  // a buy signal in force
  BearCorrection,  // a sell signal in force
  None,
};
const char* bullishStatusName(BullishStatus s);  // "bull confirmed", ..., "none"

// The chart of the percents (a close-only series at the days' dates) and its status.
BullishStatus bullishStatus(std::span<const BullishDay> days);
// The status from that chart and its analysis.
BullishStatus bullishStatusOf(const pnf::Chart& chart, const pnf::Analysis& analysis);
