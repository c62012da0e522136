#pragma once
// `boxfolio import`: a CSV download into a ticker's price file.

// argv[0] is "import". Returns the exit status (0 done, 1 bad input, 2 usage).
int importMain(int argc, char** argv);
