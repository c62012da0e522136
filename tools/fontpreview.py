#!/usr/bin/env python3
"""Show the canvas font (platform/font8x8.cpp) on the terminal as # and . pixels.

  tools/fontpreview.py                 every glyph, 0x20..0x7E, in rows of 8
  tools/fontpreview.py "GM  Box= 1"    a line of text, cell by cell, as the canvas draws it
  tools/fontpreview.py --font FILE     read the glyphs from another copy of the font source
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT = os.path.join(HERE, '..', 'platform', 'font8x8.cpp')


def load(path):
    """The 95 glyphs of the font source, each a list of 8 row bytes."""
    with open(path) as f:
        text = f.read()
    body = text[text.index('gFont8x8[95][8] = {'):]
    glyphs = []
    for m in re.finditer(r'\{([^{}]*)\}', body):
        rows = [int(v, 16) for v in re.findall(r'0x[0-9A-Fa-f]{2}', m.group(1))]
        if len(rows) != 8:
            sys.exit('glyph %d has %d rows' % (len(glyphs), len(rows)))
        glyphs.append(rows)
    if len(glyphs) != 95:
        sys.exit('%s: %d glyphs, 95 expected' % (path, len(glyphs)))
    return glyphs


def row_text(byte, on='#', off='.'):
    return ''.join(on if byte & (0x80 >> bit) else off for bit in range(8))


def glyph_of(glyphs, ch):
    code = ord(ch)
    if 0x20 <= code <= 0x7E:
        return glyphs[code - 0x20]
    return [0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF]  # outside the font: a box


def show_all(glyphs, per_line=8):
    for start in range(0, 95, per_line):
        codes = range(0x20 + start, min(0x7F, 0x20 + start + per_line))
        print('  '.join(('%02X %r' % (c, chr(c))).ljust(8) for c in codes))
        for r in range(8):
            print('  '.join(row_text(glyphs[c - 0x20][r]) for c in codes))
        print()


def show_text(glyphs, text):
    # Cells side by side with no gap, as on the canvas; blank pixels as spaces.
    for r in range(8):
        print(''.join(row_text(glyph_of(glyphs, ch)[r], '#', ' ') for ch in text).rstrip())


def main(argv):
    path = DEFAULT
    args = argv[1:]
    if len(args) >= 2 and args[0] == '--font':
        path = args[1]
        args = args[2:]
    glyphs = load(path)
    if args:
        for text in args:
            show_text(glyphs, text)
            print()
    else:
        show_all(glyphs)


if __name__ == '__main__':
    main(sys.argv)
