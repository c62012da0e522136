/*
 * Defines chart's shared state and its resets; gColumns only points at gColumnTable, so the two
 * are cleared together.
 */
#include "chart/state.h"

#include <cstring>

Settings gSettings;
ChartRequest gRequest;
PriceSeries gSeries;
Column gColumnTable[MAX_COLUMNS + 1];
ColumnList gColumns = {gColumnTable, MAX_COLUMNS, nullptr, nullptr, 0.0f, 0.0f, 0.0f};
ViewState gView;

void resetChartState() {
  gSettings = Settings{};
  gRequest = ChartRequest{};
  // Holds plain numbers only, so zeroing bytes suits it, unlike the strings above.
  memset(&gSeries, 0, sizeof gSeries);
  resetChartColumns();
  gView = ViewState{};
}

void resetChartColumns() {
  memset(gColumnTable, 0, sizeof gColumnTable);
  gColumns = ColumnList{gColumnTable, MAX_COLUMNS, nullptr, nullptr, 0.0f, 0.0f, 0.0f};
}
