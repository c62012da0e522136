#pragma once
// Drawing the chart on the canvas and its key loop.
#include "common/flow.h"

// Switch to the canvas, make the glyphs, set startOffset, draw, then run the chart key loop
// until "/" (FLOW_RESTART), Ctrl+Break (FLOW_QUIT) or a failure (FLOW_END, FLOW_FATAL).
Flow enterChart();
