#pragma once
// The text side of the terminal backend, pure functions only (no system calls): the
// frame buffer every encoder writes into, the code page 437 glyphs, the PC colours and
// the text-screen encoder that sends only the cells that changed.
#include <cstddef>
#include <cstdint>

#include "platform/console.h"

// Bytes of one frame, written out in one go. Fixed capacity: what does not fit is dropped
// and `overflow` says so (the presenter then repaints in full next time).
struct TermOut {
  char* data;
  size_t len, cap;
  bool overflow;
};
void outInit(TermOut* out, char* storage, size_t capacity);
void outBytes(TermOut* out, const char* bytes, size_t n);
void outStr(TermOut* out, const char* text);
void outChar(TermOut* out, char c);
void outUint(TermOut* out, unsigned value);   // decimal digits
void outMoveTo(TermOut* out, int row, int col);  // CUP, 1-based terminal position
// Room for n bytes written directly (nullptr, and overflow, when there is none); then
// outCommit with the end of what was written.
char* outReserve(TermOut* out, size_t n);
void outCommit(TermOut* out, char* end);
// Wraps what was written from `from` on in tmux's passthrough string (ESC P tmux; ... ESC \,
// every ESC inside doubled), which tmux hands to the terminal it runs in unchanged.
void outWrapPassthrough(TermOut* out, size_t from);

// The Unicode code point of each code page 437 byte, control bytes included (0x00 shows
// as a blank, 0x01 as a white smiling face, ..., 0x7F as a house, 0xFF as a no-break space).
extern const uint16_t kCp437Unicode[256];
// UTF-8 of a code point below 0x10000 (every glyph the backend sends): 1 to 3 bytes into
// out, returns the count.
inline int utf8Encode(unsigned cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}
// UTF-8 of a byte's glyph: 1 to 3 bytes into out, returns the count.
int cp437Utf8(uint8_t ch, char out[4]);
// The byte whose glyph is the code point, for typed characters: printable ASCII and the
// glyphs of 0x80-0xFE; -1 for the rest (control glyphs are never typed this way).
int cp437FromUnicode(uint32_t codePoint);

// The 16 PC colours as 0xRRGGBB, their nearest entries of the 256-colour palette (its
// fixed part: the 6 x 6 x 6 cube and the grey ramp, never the user's first 16), and their
// nearest of the 16 ANSI colours (0-7 normal, 8-15 bright).
extern const uint32_t kPcRgb[16];
extern const uint8_t kPcTo256[16];
extern const uint8_t kPcToAnsi[16];

struct TextOptions {
  bool truecolor;  // 24-bit colour: the PC colours exactly
  bool colors256;  // else the 256-colour palette; else the 16 ANSI colours of the user's palette
};

// Writes the SGR that selects foreground fg (0-31, 16 and up blink) on background bg.
void outColours(TermOut* out, const TextOptions& opts, int fg, int bg);

// What the terminal shows of the 80x25 console area and the pen state there, as far as
// this encoder knows. `valid` false: nothing is known, the next frame repaints every cell.
struct TextShown {
  Cell cells[CONSOLE_ROWS][CONSOLE_COLS];
  bool valid;
  int penFg, penBg;      // colours last selected; -1 unknown
  int curRow, curCol;    // where the terminal's cursor is; 0 unknown
};
void textForget(TextShown* shown);

// Brings the terminal's console area (at its top-left) from `shown` to `cells`: cursor
// moves, colours and glyphs for the cells that changed only (a short run of unchanged
// cells between two changes is rewritten when that is shorter than a cursor move).
// termCols is the terminal's width (autowrap is off, so a glyph in its last column leaves
// the cursor there). Updates `shown`. Returns the number of cells written.
int textFrame(TextShown* shown, const Cell cells[CONSOLE_ROWS][CONSOLE_COLS], const TextOptions& opts,
              int termCols, TermOut* out);
