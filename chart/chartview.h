#pragma once
// Drawing the chart on the canvas and its key loop.
#include "platform/flow.h"
#include "platform/keyboard.h"

// Switch to the canvas, make the glyphs, set startOffset, draw, then run the chart key loop
// until "/" (FLOW_RESTART), Ctrl+Break (FLOW_QUIT) or a failure (FLOW_END, FLOW_FATAL).
Flow enterChart();

// The pieces of enterChart, also run alone by the tests and benchmarks.
// Switch to the canvas (cleared), make the X and O glyphs, set startOffset.
Flow prepareChart();
// One whole drawing from a cleared canvas. FLOW_GO when it is complete; FLOW_TRAP when an
// armed arrow key abandoned it at a step boundary (the event is still recorded); else
// Ctrl+Break or a failure. Does not enter the key loop.
Flow redrawChart();
// The handler of one arrow key: disarm its traps, change the view, arm its own key, redraw.
Flow scrollKey(TrapKey key);
// The chart key loop from its step 1, entered after a complete drawing and when the
// line-drawing mode ends.
Flow chartKeyLoop();
