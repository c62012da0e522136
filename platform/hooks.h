#pragma once
// Hooks: where a test double steps into the model's operations, the way a test VFS wraps
// the real one. They are empty in chart and datafix, which pay one pointer test an
// operation for them; the headless double sets the file hooks (platform/headless/fault.h:
// injected failures and writes cut short, and the folder a run is confined to), boxfolio
// canvasDrawn (a record of what was drawn, for its SVG pictures).

struct Image;

#include <cstddef>
#include <cstdint>

// The operations the first hook sees.
enum HookedOp { HOOK_OPEN, HOOK_READ, HOOK_WRITE, HOOK_CLOSE, HOOK_CANVAS, HOOK_OPS };

// What a canvas operation drew, for canvasDrawn: a program that keeps a record of the
// drawing besides its pixels (boxfolio's vector pictures).
// DRAWN_SCROLL: the text window of the canvas (pixel rows 0-191) moved up one text row.
enum CanvasDrawn { DRAWN_CLEAR, DRAWN_PIXEL, DRAWN_LINE, DRAWN_IMAGE, DRAWN_CHAR, DRAWN_SCROLL };
struct CanvasEvent {
  CanvasDrawn what;
  int x0, y0, x1, y1;   // pixel, line ends, image's top-left pixel; a character's row and column
  int value;            // the pixel or line value (0 or 1)
  const Image* image;   // DRAWN_IMAGE: placed by exclusive-or
  unsigned char ch;     // DRAWN_CHAR
};

struct PlatformHooks {
  // Called as every operation of a kind begins: an open, each read or write of a file
  // buffer from or to the host, a close, a canvas operation that can fail. 0 lets it go
  // on; anything else is the failure code the operation returns.
  int (*operation)(HookedOp op);
  // Called with the host path a program's name was mapped to, before it is opened. 0 lets
  // it open; anything else is the failure code the open returns.
  int (*openPath)(const char* hostPath);
  // Called by a write of a file buffer that the operation hook let go on: how many of its
  // bytes reach the host before it fails with *code (a disk that fills up in the middle
  // of a write); SIZE_MAX lets all of them through.
  size_t (*writeCut)(int* code);
  // Called after every canvas operation that changed the canvas, with what it drew.
  void (*canvasDrawn)(const CanvasEvent& event);
};
extern PlatformHooks gPlatformHooks;

inline int hookOperation(HookedOp op) {
  return gPlatformHooks.operation ? gPlatformHooks.operation(op) : 0;
}
inline size_t hookWriteCut(int* code) {
  return gPlatformHooks.writeCut ? gPlatformHooks.writeCut(code) : SIZE_MAX;
}
inline int hookOpenPath(const char* hostPath) {
  return gPlatformHooks.openPath ? gPlatformHooks.openPath(hostPath) : 0;
}
inline void hookCanvasDrawn(const CanvasEvent& event) {
  if (gPlatformHooks.canvasDrawn) gPlatformHooks.canvasDrawn(event);
}
