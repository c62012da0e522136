#pragma once
// datafix's two directions: the RANDOM layout to the ASCII layout (A) and back (R).
#include "platform/flow.h"

Flow convertToAscii();    // direction A
Flow convertToRandom();   // direction R (runs the clean-file step when asked)

// A price with the first decimal digit of its fraction read as a number of eighths. The
// digit is that of the shortest decimal text that reads back to the same 4-byte real, so a
// stored 45.3 gives 45.375 and a stored 45.1 gives 45.125.
float toEighths(float price);
