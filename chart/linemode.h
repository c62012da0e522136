#pragma once
// Line-drawing mode over the chart.
#include "common/flow.h"

// Runs the mode until "/" (FLOW_GO: back to the chart key loop), or Ctrl+Break and failures.
Flow lineDrawMode();
