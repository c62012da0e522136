#include "chart/state.h"

#include <cstring>

Settings gSettings;
ChartRequest gRequest;
PriceSeries gSeries;
ColumnList gColumns;
ViewState gView;

void resetChartState() {
  gSettings = Settings{};
  gRequest = ChartRequest{};
  memset(&gSeries, 0, sizeof gSeries);
  memset(&gColumns, 0, sizeof gColumns);
  gView = ViewState{};
}
