#pragma once
// chart's run loop: start-up, request screen, loading, columns, chart, and back again on a
// restart. Returns the exit status: 0 after Ctrl+Break, 1 after the chart error stop, 3
// after an uncaught failure (gFailure holds its report, printed by the caller once the
// machine is restored).
int chartRun();

// The restart of chart, also the one reset of the tests, the tools and boxfolio's draw
// before they drive a piece of it: every variable and table back to empty or zero
// (gFailure included), every file closed, every key trap and error handler disarmed.
// chartRun does it before each start-up.
void chartReset();
