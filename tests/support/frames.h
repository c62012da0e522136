#pragma once
// What the terminal showed, from the headless double's frame and file-operation logs: the
// frame on screen while a file operation took its time, and texts at places of a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/headless/headless.h"

namespace frames {

inline const char* kindName(FaultKind kind) {
  static const char* const names[] = {"open", "read", "write", "close", "canvas"};
  return kind >= 0 && kind < FAULT_KINDS ? names[kind] : "?";
}

// The index in the file-operation log of the nth operation of a kind (1 = the first; -1 =
// the last); -1 when there is none.
inline int opIndex(FaultKind kind, int nth) {
  int found = -1, seen = 0;
  for (int i = 0; i < headlessFileOps(); i++) {
    const HeadlessFileOp* op = headlessFileOp(i);
    if (op == nullptr || op->kind != kind) continue;
    seen++;
    if (nth < 0) found = i;
    else if (seen == nth) return i;
  }
  return nth < 0 ? found : -1;
}

// The frame the terminal showed while operation i of the log took its time; nullptr when
// none had been sent.
inline const HeadlessFrame* shownDuring(int i) {
  const HeadlessFileOp* op = headlessFileOp(i);
  if (op == nullptr || op->frames == 0) return nullptr;
  return headlessFrame(op->frames - 1);
}

// The text of a frame at row, col (1-based), len characters; "" for a canvas frame.
inline std::string at(const HeadlessFrame* f, int row, int col, int len) {
  if (f == nullptr || f->canvas) return "";
  size_t from = static_cast<size_t>(row - 1) * (CONSOLE_COLS + 1) + static_cast<size_t>(col - 1);
  if (from >= f->text.size()) return "";
  return f->text.substr(from, static_cast<size_t>(len));
}

// The index of the first frame from `from` on that holds text at row, col; -1 when none.
inline int64_t firstFrameWith(int row, int col, const std::string& text, int64_t from = 0) {
  for (int64_t i = from; i < headlessFrames(); i++)
    if (at(headlessFrame(i), row, col, static_cast<int>(text.size())) == text) return i;
  return -1;
}

// The logs, for a failure's message: every file operation with the frame it showed.
inline std::string dump() {
  std::string s;
  for (int i = 0; i < headlessFileOps(); i++) {
    const HeadlessFileOp* op = headlessFileOp(i);
    char line[96];
    snprintf(line, sizeof line, "op %d: %s at %lld ms, after frame %lld\n", i, kindName(op->kind),
             static_cast<long long>(op->clockMs), static_cast<long long>(op->frames - 1));
    s += line;
  }
  for (int64_t i = 0; i < headlessFrames(); i++) {
    const HeadlessFrame* f = headlessFrame(i);
    if (f == nullptr) break;
    char line[96];
    snprintf(line, sizeof line, "frame %lld at %lld ms, after %d ops:%s\n", static_cast<long long>(i),
             static_cast<long long>(f->clockMs), f->fileOps, f->canvas ? " the canvas" : "");
    s += line;
    if (!f->canvas) s += f->text + "\n";
  }
  return s;
}

}  // namespace frames
