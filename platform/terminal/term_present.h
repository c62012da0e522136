#pragma once
// The presenter of the terminal backend: decides what the terminal must show (the text
// screen, the canvas in one of its modes, or the too-small notice) and builds the bytes of
// one frame from what it showed last. Pure: no system calls; terminal.cpp writes the frame.
#include <cstdint>

#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/terminal/term_graphics.h"
#include "platform/terminal/term_text.h"

enum GraphicsMode : uint8_t { GFX_AUTO, GFX_KITTY, GFX_SIXEL, GFX_BRAILLE, GFX_HALFBLOCK };

// The BOXFOLIO_GRAPHICS setting: kitty, sixel, braille, halfblock or auto (also unset or
// anything else).
GraphicsMode graphicsSetting(const char* value);
// The value that counts, of BOXFOLIO_GRAPHICS and of its old name PFCHART_GRAPHICS (still
// read): the new name when it is set and not empty, else the old one (either may be null).
const char* graphicsVariable(const char* boxfolio, const char* pfchart);
const char* graphicsName(GraphicsMode mode);

// What the terminal can do, from its answers to the start-up queries and the environment.
struct TermCaps {
  bool kittyGraphics;   // answered the kitty graphics query with OK
  bool sixel;           // attribute 4 in the primary device attributes
  bool sync;            // DEC mode 2026 (synchronized output) recognised
  bool kittyKeyboard;   // answered the kitty keyboard protocol query
  bool truecolor;       // 24-bit colour
  bool linuxConsole;    // TERM=linux: no braille in its fonts
  bool da1Seen;         // the device attributes came back (every earlier answer is in)
  int cellW, cellH;     // a cell's size in pixels; 0 unknown
};

// Takes one answer of the terminal (a TERM_REPLY of the key decoder). Returns true when it
// changed what the terminal is known to do.
bool capsTakeReply(TermCaps* caps, const char* text, int len);

enum ShownKind : uint8_t { SHOWN_NOTHING, SHOWN_TEXT, SHOWN_CANVAS, SHOWN_NOTICE };

struct Presenter {
  TermCaps caps;
  GraphicsMode forced;      // GFX_AUTO: chosen from caps
  int rows, cols;           // the terminal's size in cells
  // What the terminal shows.
  ShownKind shown;
  GraphicsMode shownMode;   // the canvas mode shown
  bool dirty;               // everything must be repainted (size change, resume, new caps)
  uint64_t consoleGen, canvasGen;
  bool cursorOn;            // the terminal's cursor is visible
  int cursorRow, cursorCol;
  int border;               // border colour painted (-1: not painted)
  unsigned kittyImage;      // kitty image id on screen (0: none)
  bool sixelDisplayMode;    // DEC mode 80 was needed (a terminal of exactly 25 rows)
  TextShown text;
  GlyphGridShown grid;
  DotGrid dots;
  uint8_t* scratch;         // for the kitty encoder
  size_t scratchCap;
};

void presenterInit(Presenter* p, int rows, int cols, uint8_t* scratch, size_t scratchCap);
// Everything is repainted by the next frame.
void presenterInvalidate(Presenter* p);
void presenterResize(Presenter* p, int rows, int cols);

// The canvas mode in force: the setting, else kitty, sixel, half blocks on the Linux
// console, braille elsewhere.
GraphicsMode presenterCanvasMode(const Presenter* p);
// The canvas's size in pixels for kitty and sixel (80 x 25 cells of the terminal's cell
// size; 640 x 400 when the cell size is not known).
void presenterImageSize(const Presenter* p, int* w, int* h);

// Builds the frame that brings the terminal to `console` and `canvas` as they stand.
// Nothing is written when nothing changed.
void presenterFrame(Presenter* p, const ConsoleState& console, const CanvasState& canvas, TermOut* out);

// The notice shown while the terminal is smaller than 80 x 25.
extern const char kTooSmallNotice[];
