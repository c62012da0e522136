// boxfolio/bullish.cpp: the bullish percent.
#include "boxfolio/bullish.h"

#include <cstdio>

#include "boxfolio/pricetext.h"

namespace {

constexpr int FIRST_YEAR = 1000;
constexpr size_t MONTHS = (10000 - FIRST_YEAR) * 12;

// The page of a month (YYYYMM), made when first used; null for a month outside the calendar.
uint32_t* monthPage(BullishTally* t, int32_t yearMonth) {
  const int year = yearMonth / 100, month = yearMonth % 100;
  if (year < FIRST_YEAR || year > 9999 || month < 1 || month > 12) return nullptr;
  if (t->pageOfMonth.empty()) t->pageOfMonth.assign(MONTHS, -1);
  int32_t& page = t->pageOfMonth[static_cast<size_t>((year - FIRST_YEAR) * 12 + month - 1)];
  if (page < 0) {
    page = static_cast<int32_t>(t->pages.size());
    t->pages.push_back({});
  }
  return t->pages[static_cast<size_t>(page)].data();
}

}  // namespace

void signalChanges(const pnf::Analysis& analysis, std::vector<SignalChange>* out) {
  out->clear();
  for (const pnf::Event& e : analysis.events) {
    if (e.kind == pnf::EventKind::BuySignal) out->push_back(SignalChange{e.row, true});
    else if (e.kind == pnf::EventKind::SellSignal) out->push_back(SignalChange{e.row, false});
  }
}

void tallyTicker(std::span<const pnf::Row> rows, std::span<const SignalChange> changes, BullishTally* tally) {
  const size_t n = rows.size();
  size_t c = 0;
  bool onBuy = false;
  int32_t month = -1;  // the month of `page`
  uint32_t* page = nullptr;
  int32_t date = n ? pnf::timeDate(rows[0].time) : 0;
  for (size_t i = 0; i < n; i++) {
    while (c < changes.size() && changes[c].row <= static_cast<int64_t>(i)) onBuy = changes[c++].buy;
    const int32_t next = i + 1 < n ? pnf::timeDate(rows[i + 1].time) : -1;
    if (next == date) continue;  // the day's last row decides
    if (date / 100 != month) {
      month = date / 100;
      page = monthPage(tally, month);
    }
    const int day = date % 100;
    if (page && day >= 1 && day <= 31) {
      page[day - 1]++;
      page[31 + day - 1] += onBuy;
    }
    date = next;
  }
}

void mergeTally(const BullishTally& from, BullishTally* into) {
  if (from.pageOfMonth.empty()) return;
  if (into->pageOfMonth.empty()) into->pageOfMonth.assign(MONTHS, -1);
  for (size_t m = 0; m < MONTHS; m++) {
    const int32_t src = from.pageOfMonth[m];
    if (src < 0) continue;
    int32_t& dst = into->pageOfMonth[m];
    if (dst < 0) {
      dst = static_cast<int32_t>(into->pages.size());
      into->pages.push_back({});
    }
    const std::array<uint32_t, 62>& a = from.pages[static_cast<size_t>(src)];
    std::array<uint32_t, 62>& b = into->pages[static_cast<size_t>(dst)];
    for (size_t i = 0; i < 62; i++) b[i] += a[i];
  }
}

std::vector<BullishDay> bullishDays(const BullishTally& tally) {
  std::vector<BullishDay> days;
  for (size_t m = 0; m < tally.pageOfMonth.size(); m++) {
    const int32_t page = tally.pageOfMonth[m];
    if (page < 0) continue;
    const std::array<uint32_t, 62>& p = tally.pages[static_cast<size_t>(page)];
    const int32_t ym = static_cast<int32_t>((FIRST_YEAR + static_cast<int>(m / 12)) * 10000 + static_cast<int>(m % 12 + 1) * 100);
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
    out.append(buf, static_cast<size_t>(snprintf(buf, sizeof buf, "%04d-%02d-%02d,", d.date / 10000, d.date / 100 % 100, d.date % 100)));
    appendShortest(&out, d.percent);
    out.append(buf, static_cast<size_t>(snprintf(buf, sizeof buf, ",%u,%u\n", d.onBuy, d.tickers)));
  }
  return out;
}

const char* bullishStatusName(BullishStatus s) {
  static const char* const names[] = {"bull confirmed",  "bear confirmed",  "bull alert", "bear alert",
                                      "bull correction", "bear correction", "none"};
  return names[static_cast<size_t>(s)];
}

BullishStatus bullishStatusOf(const pnf::Chart& chart, const pnf::Analysis& analysis) {
  if (chart.columns.empty()) return BullishStatus::None;
  const size_t last = chart.columns.size() - 1;
  const pnf::Column& c = chart.columns[last];
  const pnf::Pattern gave = pnf::signalAt(chart, last);
  if (gave != pnf::Pattern::None) return c.rising ? BullishStatus::BullConfirmed : BullishStatus::BearConfirmed;
  // The column before it, or the column itself when it is the first.
  const pnf::Column& before = last > 0 ? chart.columns[last - 1] : c;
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
    const pnf::Time t = pnf::makeTime(d.date / 10000, d.date / 100 % 100, d.date % 100);
    pnf::builderFeed(&b, pnf::Row{t, d.percent, d.percent, d.percent});
  }
  pnf::Analysis a;
  pnf::analyzeChart(b.chart, &a);
  return bullishStatusOf(b.chart, a);
}
