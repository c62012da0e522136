#pragma once
// chart's run loop: start-up, request screen, loading, columns, chart, and back again on a
// restart. Returns the exit status: 0 after Ctrl+Break, 1 after the chart error stop, 3
// after an uncaught failure (gFailure holds its report, printed by the caller once the
// machine is restored).
int chartRun();
