#pragma once
// How the chart display runs one canvas operation: a failure goes to the error handler in
// force (chartFail). The line-mode error trap answers FLOW_RETRY, and the operation runs
// again; every other answer leaves the step with that flow. Only for functions that
// return a Flow.
#include "chart/errors.h"
#include "platform/flow.h"

#define PF_CANVAS(op, location)                                \
  do {                                                         \
    for (;;) {                                                 \
      int pf_code_ = (op);                                     \
      if (pf_code_ == 0) break;                                \
      Flow pf_fail_ = chartFail(pf_code_, (location), "");     \
      if (pf_fail_ != FLOW_RETRY) return pf_fail_;             \
    }                                                          \
  } while (0)
