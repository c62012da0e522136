#pragma once
// The progress text of chart's long steps (loading, the engine).

// The progress text at row 24, column 30: the words in light grey (7), then "---"
// blinking (23), then light grey again; the background is left as it is. The text is on
// the terminal before the step's work begins.
void progressText(const char* words);
