#pragma once
// The canvas font: one 8x8 glyph for each printable ASCII character 0x20..0x7E, indexed
// by ch - 0x20. A glyph is 8 rows from the top; bit 7 of a row is the leftmost pixel.
constexpr int FONT_FIRST = 0x20;
constexpr int FONT_LAST = 0x7E;
constexpr int FONT_COUNT = FONT_LAST - FONT_FIRST + 1;

extern const unsigned char gFont8x8[FONT_COUNT][8];
