#pragma once
// The real terminal backend: presents the console and the canvas in a Linux terminal and
// turns what the terminal sends into keys.

// Sets the terminal up (raw mode, alternate screen, capability queries) and installs the
// backend. 0 when it worked; otherwise it has printed a one-line message to stderr and
// returns the exit status to end with (2 when stdin or stdout is not a terminal).
int terminalStart(const char* program);

// Puts the terminal back as it was (termios, main screen, cursor, colours). Idempotent;
// also run from the exit and signal paths.
void terminalStop();

// ---- A window of the program's own -------------------------------------------------------
// For a program that draws a screen of its own at the window's whole size (boxfolio view)
// rather than the 80x25 console: the same raw mode, probing, key decoder, signals and
// restore, but the backend presents nothing and holds no keys; the program takes the
// events and writes its own frames.
#include <cstddef>

#include "platform/terminal/term_keys.h"
#include "platform/terminal/term_present.h"

// Starts as terminalStart does, in window mode; mouse reports (buttons and the wheel, SGR
// form) are switched on, and off again by the restore. Same results as terminalStart.
int terminalStartWindow(const char* program);

// Waits up to timeoutMs (0: only what is already there) and takes what came: keys, Ctrl+C
// (TERM_BREAK; also the end of the terminal, after which no more input comes), mouse
// reports, and TERM_RESIZE when the window changed size or must be drawn anew (resumed after
// Ctrl+Z, focus back inside tmux, new capabilities). Returns the events written.
int terminalWindowWait(int timeoutMs, TermEvent* out, int cap);

struct TermWindow {
  int rows, cols;        // the window in cells
  int cellW, cellH;      // a cell in pixels; 0 unknown
  const TermCaps* caps;  // what the terminal can do
  GraphicsMode forced;   // BOXFOLIO_GRAPHICS
  bool gone;             // the terminal hung up
};
TermWindow terminalWindow();

// Writes a frame in one write (nothing when len is 0).
void terminalWindowWrite(const char* data, size_t len);
