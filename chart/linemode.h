#pragma once
// Line-drawing mode over the chart.
#include "platform/flow.h"

// Runs the mode until "/" (FLOW_GO: back to the chart key loop), or Ctrl+Break and failures.
Flow lineDrawMode();

// The mode's cursor and states as the last visit left them (read by the tests).
struct LineModeState {
  float cursorX, cursorY;  // top-left pixel of the crosshair
  float shownX, shownY;    // where the crosshair is shown now
  float cursorStep;
  float lineState;         // 1: the next "L" marks a start; 2: it ends the line
  float chainState;        // 1: the next space sets the anchor; 2: it draws from it
};
LineModeState lineModeState();
