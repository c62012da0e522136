// boxfolio/bullish.cpp: the bullish percent.
#include "boxfolio/bullish.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "boxfolio/output.h"
#include "boxfolio/pricetext.h"

namespace {

// Month numbers count from January of this year and are never negative, so / 12 and % 12 turn one
// back into its year and month: 198703 becomes 987 * 12 + 2 = 11846, and 11846 gives back 987 and
// 2.
constexpr int FIRST_YEAR = 1000;

// The page of a month (YYYYMM), made when first used; null for a month outside the calendar.
uint32_t* monthPage(BullishTally* t, int32_t yearMonth) {
  const int year = yearMonth / 100, month = yearMonth % 100;
  if (year < FIRST_YEAR || year > 9999 || month < 1 || month > 12) return nullptr;
  const int32_t m = (year - FIRST_YEAR) * 12 + month - 1;
  // The table covers the months from the first to the last one seen, grown as needed.
  if (t->pageOfMonth.empty()) {
    t->firstMonth = m;
    t->pageOfMonth.assign(1, -1);
  } else if (m < t->firstMonth) {
    // An earlier month shifts the table up by the gap. The entries hold page numbers, so they stay
    // right wherever they move. The gap is measured from the old firstMonth, which therefore
    // changes only afterwards.
    t->pageOfMonth.insert(t->pageOfMonth.begin(), static_cast<size_t>(t->firstMonth - m), -1);
    t->firstMonth = m;
  } else if (static_cast<size_t>(m - t->firstMonth) >= t->pageOfMonth.size()) {
    t->pageOfMonth.resize(static_cast<size_t>(m - t->firstMonth) + 1, -1);
  }
  int32_t& page = t->pageOfMonth[static_cast<size_t>(m - t->firstMonth)];
  if (page < 0) {
    page = static_cast<int32_t>(t->pages.size());
    // The new page starts with every count at zero. Both vectors grow together, so monthOfPage[i]
    // always names the month of pages[i].
    t->pages.push_back({});
    t->monthOfPage.push_back(m);
  }
  // The pointer holds only until a later call makes another page, which may move them all.
  return t->pages[static_cast<size_t>(page)].data();
}

}  // namespace

// The changes keep the order of analysis.events, and tallyTicker relies on that order being by
// row.
void signalChanges(const pnf::Analysis& analysis, std::vector<SignalChange>* out) {
  out->clear();
  for (const pnf::Event& e : analysis.events) {
    if (e.kind == pnf::EventKind::BuySignal) out->push_back(SignalChange{e.row, true});
    else if (e.kind == pnf::EventKind::SellSignal) out->push_back(SignalChange{e.row, false});
  }
}

void tallyTicker(std::span<const pnf::Time> times, std::span<const SignalChange> changes, BullishTally* tally) {
  // A pass over the rows' times, a few instructions a row: the day's page is found once a
  // month, and a day is its distance from the month's start.
  const size_t n = times.size();
  if (!n) return;
  size_t c = 0;
  bool onBuy = false;
  int64_t nextChange = changes.empty() ? INT64_MAX : changes[0].row;
  int32_t base = 0;  // YYYYMM00 of `page`
  uint32_t* page = nullptr;
  int32_t date = pnf::timeDate(times[0]);
  for (size_t i = 0; i < n; i++) {
    // Several changes may be due by the same row; the last one decides. INT64_MAX means no more
    // are coming.
    if (static_cast<int64_t>(i) >= nextChange) {
      while (c < changes.size() && changes[c].row <= static_cast<int64_t>(i)) onBuy = changes[c++].buy;
      nextChange = c < changes.size() ? changes[c].row : INT64_MAX;
    }
    // The -1 after the last row differs from its date, so the final day is counted too.
    const int32_t next = i + 1 < n ? pnf::timeDate(times[i + 1]) : -1;
    if (next == date) continue;  // the day's last row decides
    // Unsigned, so one test catches dates on either side of the month: with base 19870300,
    // 19870401 gives 101, and 19870228 wraps round to a huge number.
    uint32_t day = static_cast<uint32_t>(date - base);
    if (!page || day - 1 > 30) {
      base = date / 100 * 100;
      page = monthPage(tally, date / 100);
      day = static_cast<uint32_t>(date - base);
    }
    // A date outside the calendar has no page and goes uncounted; the next day looks its month up
    // again.
    if (page && day - 1 <= 30) {
      page[day - 1]++;
      // Day 1 lands in slot 31, the first of the on_buy half, and day 31 in slot 61, the last.
      page[30 + day] += onBuy;
    }
    date = next;
  }
}

void mergeTally(const BullishTally& from, BullishTally* into) {
  for (size_t p = 0; p < from.pages.size(); p++) {
    const int32_t m = from.monthOfPage[p];
    // Each tally numbers its pages in its own order of first use, so pages are matched by month,
    // not by index. The month came from monthPage, so it is valid here and the result is not null.
    uint32_t* dst = monthPage(into, (FIRST_YEAR + m / 12) * 100 + m % 12 + 1);
    const std::array<uint32_t, 62>& src = from.pages[p];
    for (size_t i = 0; i < 62; i++) dst[i] += src[i];
  }
}

std::vector<BullishDay> bullishDays(const BullishTally& tally) {
  // Pages lie in order of first use; sorting a copy of their months gives date order.
  std::vector<int32_t> months = tally.monthOfPage;
  std::sort(months.begin(), months.end());
  std::vector<BullishDay> days;
  for (const int32_t m : months) {
    const std::array<uint32_t, 62>& p = tally.pages[static_cast<size_t>(tally.pageOfMonth[static_cast<size_t>(m - tally.firstMonth)])];
    const int32_t ym = (FIRST_YEAR + m / 12) * 10000 + (m % 12 + 1) * 100;
    // Days without tickers are left out, which also keeps the division from a zero divisor. 3 of
    // 12 on a buy gives 25.
    for (size_t d = 0; d < 31; d++)
      if (p[d]) days.push_back(BullishDay{ym + static_cast<int32_t>(d + 1), p[31 + d], p[d], 100.0 * p[31 + d] / p[d]});
  }
  return days;
}

std::string bullishCsv(std::span<const BullishDay> days) {
  std::string out = "date,percent,on_buy,tickers\n";
  out.reserve(out.size() + days.size() * 40);
  for (const BullishDay& d : days) {
    char buf[32];
    char* p = putDate(buf, d.date);
    *p++ = ',';
    out.append(buf, p);
    appendShortest(&out, d.percent);
    p = buf;
    *p++ = ',';
    p = putInt(p, d.onBuy);
    *p++ = ',';
    p = putInt(p, d.tickers);
    *p++ = '\n';
    out.append(buf, p);
  }
  return out;
}

const char* bullishStatusName(BullishStatus s) {
  // In the order of BullishStatus, whose value is the index.
  static const char* const names[] = {"bull confirmed",  "bear confirmed",  "bull alert", "bear alert",
                                      "bull correction", "bear correction", "none"};
  return names[static_cast<size_t>(s)];
}

// The order of the tests matters: a signal from the last column outranks an alert, and an alert
// outranks a signal still in force from earlier.
BullishStatus bullishStatusOf(const pnf::Chart& chart, const pnf::Analysis& analysis) {
  if (chart.columns.empty()) return BullishStatus::None;
  const size_t last = chart.columns.size() - 1;
  const pnf::Column& c = chart.columns[last];
  const pnf::Pattern gave = pnf::signalAt(chart, last);
  if (gave != pnf::Pattern::None) return c.rising ? BullishStatus::BullConfirmed : BullishStatus::BearConfirmed;
  // The column before it, or the column itself when it is the first.
  const pnf::Column& before = last > 0 ? chart.columns[last - 1] : c;
  // For example, an X column after an O column that ended at 28 is a bull alert, even with a sell
  // signal in force.
  if (c.rising && pnf::levelPrice(chart.scale, before.bottom) <= 30) return BullishStatus::BullAlert;
  if (!c.rising && pnf::levelPrice(chart.scale, before.top) >= 70) return BullishStatus::BearAlert;
  if (analysis.signal != pnf::NO_INDEX) {
    return analysis.events[analysis.signal].kind == pnf::EventKind::BuySignal ? BullishStatus::BullCorrection
                                                                               : BullishStatus::BearCorrection;
  }
  return BullishStatus::None;
}

BullishStatus bullishStatus(std::span<const BullishDay> days) {
  pnf::Builder b;
  pnf::builderStart(&b, pnf::fixedScale(2), pnf::Method::Close, 3);
  for (const BullishDay& d : days) {
    const pnf::Time t = pnf::timeOfDate(d.date);
    // High, low and close are all the day's percent, since the series has only one value a day.
    pnf::builderFeed(&b, pnf::Row{t, d.percent, d.percent, d.percent});
  }
  pnf::Analysis a;
  pnf::analyzeChart(b.chart, &a);
  return bullishStatusOf(b.chart, a);
}
