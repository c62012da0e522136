#pragma once
// All state of chart. Every field starts empty or zero at each start-up and restart
// (resetChartState); nothing survives a restart but the settings file and the price files.
#include <string>

struct Settings {
  std::string drive;   // "C:" (read from the settings file as it stands)
  std::string folder;  // "" or "\DATA\"
  std::string format;  // exactly "R" selects the RANDOM layout
};

struct ChartRequest {
  std::string ticker;
  float beginDay, endDay;   // day numbers; 0 in the ASCII layout
  float boxSize, reversal;
};

constexpr int ASCII_CAPACITY = 2000;
constexpr int SERIES_MAX_CAPACITY = 2046;   // 8 x (capacity + 1) reals must stay below 65,536 bytes

// The slots of a price row, of chart's series and of boxfolio's (slots 0 and 7 are never
// used).
enum PriceSlot {
  PRICE_SPARE1 = 1,
  PRICE_HIGH = 2,
  PRICE_LOW = 3,
  PRICE_CLOSE = 4,
  PRICE_SPARE5 = 5,
  PRICE_SPARE6 = 6,
};

// Rows 1 to rowCount, each with the slots of PriceSlot.
struct PriceSeries {
  float rows[SERIES_MAX_CAPACITY + 1][8];
  int capacity;       // the last row number of the table made for this request
  float rowCount;
  bool made;          // the table exists (from loading until the columns stand)
};

constexpr int MAX_COLUMNS = 600;

struct Column {
  float rising;       // 1 rising (X boxes), 0 falling (O boxes)
  float bottom, top;  // prices of the lowest and highest box
};

// The rows of the series that made a column: the one that opened it and the last one that
// moved its open end (the top of a rising column, the bottom of a falling one).
struct ColumnRows {
  int first, last;
};

// The engine's output, in a table its caller gives it: chart gives its fixed table of 601
// slots (gColumnTable), a batch program one sized to its series. The two traces are for
// callers that want to know which rows made which columns; chart leaves them null.
struct ColumnList {
  Column* columns;     // slots 0 to capacity; columns 1 to columnCount, slot 0 never used
  int capacity;        // the last slot the engine may write
  ColumnRows* rows;    // null, or slots 0 to capacity: the rows that made each column
  float* endAfterRow;  // null, or a slot per series row: the open end of the row's column after it
  float columnCount;
  float seriesHigh, seriesLow;
};

struct ViewState {
  float columnOffset;    // in columns
  float verticalOffset;  // in price units
  float verticalStep;    // boxes per Up or Down press
  float startOffset;     // set when a chart is entered
  float anchorX, anchorY;  // line-drawing mode's anchor: kept from visit to visit
};

extern Settings gSettings;
extern ChartRequest gRequest;
extern PriceSeries gSeries;
extern Column gColumnTable[MAX_COLUMNS + 1];
extern ColumnList gColumns;   // over gColumnTable
extern ViewState gView;

// Everything back to empty or zero (the view state included: the start-up sets it).
void resetChartState();
// The column list alone back to empty: no columns, over its table of 601 slots.
void resetChartColumns();
