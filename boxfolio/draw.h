#pragma once
// boxfolio/draw.h: `boxfolio draw`, the chart as chart shows it, as a picture file.
#include "boxfolio/build.h"

// argv[0] is "draw". Returns the exit status (0 done, 1 bad input, 2 usage).
int drawMain(int argc, char** argv);

// Draws the chart of the built columns on the canvas with chart's own drawing code, as
// chart shows it for the request after its scroll keys: the first drawing, then each key's
// handler (which changes the view and draws anew). The drawing runs on the model's own
// backend: no terminal, no key ever arrives. False, with a message, if the drawing failed.
bool drawChartOnCanvas(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request);

// The name the picture's header shows, the same in every format: --ticker, else the
// ticker, the file's name without its extension, or "stdin"; cut to the 5 characters the
// header holds before its "Box=" (and to its last letter or digit, where cut inside).
std::string pictureName(const DaySeries& series, const BoxRequest& request);
