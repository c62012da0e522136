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
  bool sixelRefused;    // answered the sixel geometry query (XTSMGRAPHICS) with an error
  bool sync;            // DEC mode 2026 (synchronized output) recognised
  bool kittyKeyboard;   // answered the kitty keyboard protocol query
  bool truecolor;       // 24-bit colour: COLORTERM, or the colour set read back (DECRQSS)
  bool colors256;       // the 256-colour palette: TERM, or an answer about entry 255
  bool linuxConsole;    // TERM=linux: no braille in its fonts
  bool da1Seen;         // the device attributes came back (every earlier answer is in)
  int da1Count;         // how many times
  int cellW, cellH;     // a cell's size in pixels (the pty's size or CSI 16 t); 0 unknown
  int areaW, areaH;     // the text area in pixels (CSI 14 t); 0 unknown
  int gfxW, gfxH;       // the largest sixel image the terminal draws (XTSMGRAPHICS); 0 unknown
  // Inside tmux: the terminal tmux runs in answered through tmux's passthrough, so its
  // graphics (kittyGraphics, sixel and the sizes above are then its own) are sent wrapped
  // in passthrough strings.
  bool passthrough;
};

// Takes one answer of the terminal (a TERM_REPLY of the key decoder). Returns true when it
// changed what the terminal is known to do.
bool capsTakeReply(TermCaps* caps, const char* text, int len);
// Inside tmux: takes what the outer terminal told through the passthrough (its answers
// gathered by capsTakeReply in `outer`) once its device attributes are in: its graphics, its
// cell size and its largest sixel image, not its colours or its text area (tmux draws the
// text, in a pane that may be smaller than the outer window). Returns true when caps changed.
bool capsTakeOuter(TermCaps* caps, const TermCaps& outer);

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

// The canvas mode in force: the setting when the terminal can show it, else kitty, sixel
// (when the cell size is known), half blocks on the Linux console, braille elsewhere.
GraphicsMode presenterCanvasMode(const Presenter* p);
// The setting names a mode this terminal has shown it cannot do: kitty graphics without an
// OK to the kitty query, sixel where the terminal shows kitty graphics or refuses the sixel
// query without listing sixel, sixel without a known cell size, braille on the Linux
// console.
bool presenterForcedRefused(const Presenter* p);
// A cell's size in pixels: from the pty or CSI 16 t, else the text area (CSI 14 t), else the
// sixel geometry, divided by the cells. False when nothing tells it.
bool presenterCellSize(const Presenter* p, int* cw, int* ch);
// The canvas's image for kitty and sixel: the console's 80 x 25 cells, but at least the
// canvas's own 640 x 200 pixels where the terminal has that room (then no pixel is merged),
// within the largest sixel image the terminal draws; a sixel image that reaches the last
// text row ends 6 pixels into it (xterm draws no sixel band that starts below that row's
// top). Without a known cell size: 640 x 400 (kitty scales it to the 80 x 25 cells).
void presenterImageSize(const Presenter* p, GraphicsMode mode, int* w, int* h);

// Builds the frame that brings the terminal to `console` and `canvas` as they stand.
// Nothing is written when nothing changed.
void presenterFrame(Presenter* p, const ConsoleState& console, const CanvasState& canvas, TermOut* out);

// The notice shown while the terminal is smaller than 80 x 25.
extern const char kTooSmallNotice[];
