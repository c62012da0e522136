#pragma once
// datafix's clean-file step.
#include "platform/flow.h"

// Creates the target as an all-zero record for every day from 1 up to a date it asks for.
// *inUse: another program holds the target (lockTarget told the user; the caller goes back
// to the first screen).
Flow createCleanFile(bool* inUse);
