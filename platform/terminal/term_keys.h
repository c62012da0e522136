#pragma once
// Turns the bytes a terminal sends into the PC's keys. Pure: no system calls, time comes
// in as a number. Sequences split across reads decode the same as whole ones; an escape
// sequence that is not a key is swallowed whole; answers to the terminal queries come out
// as replies. The sequences of xterm, VTE, kitty (also its keyboard protocol), foot,
// WezTerm, Konsole, alacritty, tmux/screen, rxvt and the Linux console are known.
#include <cstdint>

#include "platform/keyboard.h"

// A lone Esc is a key once this long has passed with nothing after it.
constexpr int KEY_ESC_TIMEOUT_MS = 40;

enum TermEventKind : uint8_t {
  TERM_KEY,      // key: a PC key
  TERM_BREAK,    // Ctrl+C, Ctrl+Break, Pause: Ctrl+Break
  TERM_SUSPEND,  // Ctrl+Z: stop the program (job control)
  TERM_REPLY,    // text: an answer of the terminal (a CSI ending in c, u, y, S or t, or a DCS, OSC or APC)
  TERM_FOCUS_IN, // CSI I: the window or pane got the focus (focus reporting, DEC mode 1004)
  TERM_MOUSE,    // a mouse report in SGR form (CSI < b ; x ; y M or m): mouse says what
  TERM_RESIZE,   // never decoded: the window backend's word that the window must be drawn anew
};

// A mouse report: the button code as the terminal sent it (0-2 buttons, 64-67 the wheel,
// +4 Shift, +8 Alt, +16 Ctrl, +32 motion), the cell (1-based), and press or release.
struct TermMouse {
  int button;
  int col, row;
  bool press;
};

constexpr int TERM_REPLY_MAX = 64;

struct TermEvent {
  TermEventKind kind;
  Key key;
  TermMouse mouse;               // TERM_MOUSE
  int len;                       // reply bytes kept (the whole sequence, from ESC)
  char text[TERM_REPLY_MAX];
};

constexpr int KEY_SEQ_MAX = 64;  // bytes of a sequence kept; longer ones are swallowed

struct KeyDecoder {
  uint8_t seq[KEY_SEQ_MAX];
  int seqLen;                    // bytes of the sequence in progress (0: none)
  int state;                     // where in a sequence the decoder is (see term_keys.cpp)
  bool seqOverflow;              // the sequence outgrew seq: it is swallowed when it ends
  int64_t lastByteMs;            // when the last byte arrived (a pending sequence times out from it)
  uint32_t utf8Code;             // a UTF-8 character in progress
  int utf8Left;                  // its continuation bytes still to come
  bool acceptStrings;            // ESC P / ESC ] / ESC _ begin terminal strings (while replies are awaited)
};

void keyDecoderInit(KeyDecoder* d);

// Decodes n bytes that arrived at nowMs. Writes up to cap events; returns how many.
// A decoder never needs more than one event per byte plus one.
int keyDecode(KeyDecoder* d, const uint8_t* bytes, int n, int64_t nowMs, TermEvent* out, int cap);

// Called when no byte came: a lone ESC older than the timeout becomes the Esc key (and a
// cut-off sequence is dropped). Returns the events written (0 or 1).
int keyDecodeIdle(KeyDecoder* d, int64_t nowMs, TermEvent* out, int cap);

// Milliseconds until keyDecodeIdle has something to do (-1: nothing pending).
int keyDecodeWaitMs(const KeyDecoder* d, int64_t nowMs);
