#pragma once
// datafix's run loop. Returns the exit status: 0 after Ctrl+Break, 3 after an uncaught
// failure (gFailure holds its report, printed by the caller once the machine is restored).
int datafixRun();
