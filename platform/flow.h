#pragma once
// What a step tells its caller to do next. Every step of both programs returns one of
// these; the value travels up, step by step, to the one loop in the program's run
// function, which starts over, opens the settings dialog or ends the program. Nothing is
// ever unwound by other means.
enum Flow {
  FLOW_GO = 0,    // carry on with the next step
  FLOW_RESTART,   // start again from start-up (chart's restart, datafix's Esc restart)
  FLOW_SETTINGS,  // chart: open the settings dialog
  FLOW_TRAP,      // an armed key trap fired; its handler runs in place of the next step
  FLOW_QUIT,      // Ctrl+Break: end the program now
  FLOW_END,       // chart's error stop: end the program (the failure was handled)
  FLOW_FATAL,     // an uncaught failure: end the program with its report (see gFailure)
  FLOW_RETRY,     // chart's line-mode error trap handled a failure: run the failed step again
};

// The usual way to pass a flow up: `PF_TRY(step());`
#define PF_TRY(expr)                 \
  do {                               \
    Flow pf_flow_ = (expr);          \
    if (pf_flow_ != FLOW_GO) return pf_flow_; \
  } while (0)
