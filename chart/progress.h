#pragma once
// The progress text of chart's long steps (loading, the engine), and the messages that
// end them.
#include "platform/flow.h"

// The progress text at row 24, column 30: the words in light grey (7), then "---"
// blinking (23), then light grey again; the background is left as it is. The text is on
// the terminal before the step's work begins.
void progressText(const char* words);

// One of the program's limits was reached: the message at the cursor (it starts row 24
// anew when it does not fit after the progress text, as the no-change message does), a
// wait of 5 seconds that reads no key, and a restart (FLOW_RESTART). The session goes on;
// the restart closes the files.
Flow restartAfterMessage(const char* message);
