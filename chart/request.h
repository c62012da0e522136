#pragma once
// chart's request screen: what to chart.
#include "platform/flow.h"

// Draws the screen and asks for the ticker, the dates (RANDOM layout), the box size and
// the reversal, into gRequest.
Flow requestScreen();
