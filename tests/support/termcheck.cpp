// termcheck: helpers of the terminal's end-to-end tests (tests/e2e/term_*.sh).
//
//   termcheck canvas <folder> <keys> <out.pbm> [<texts.txt>]
//       runs chart on the headless double in <folder> with the keys (the names of
//       platform/headless/headless.h, "{Enter}{Up}") and writes the canvas as it stood when the keys
//       ran out, as a binary PBM. With <texts.txt>: writes there the canvas's text cells
//       that a character-cell terminal shows as characters (25 lines, a character where a
//       cell is text, a blank elsewhere, trailing blanks left out), and the PBM without
//       their pixels: what the dots show.
//   termcheck braille <screen.txt> <out.pbm>
//       reads a braille screen as tmux capture-pane prints it (50 lines of up to 320 cells)
//       and writes the 640 x 200 bitmap its dots show (the top-left w x h of it for a screen
//       of w / 2 x h / 4 cells). Printable ASCII is text, not dots; any other cell that is
//       neither a blank nor a braille pattern is an error (exit status 1).
//   termcheck reduce <in.pbm> <w> <h> <out.pbm>
//       the bitmap reduced by OR to w x h dots (pixel x, y goes into dot x * w / 640,
//       y * h / 200), in the top-left of a 640 x 200 bitmap: what braille should decode to
//       on a smaller screen.
//   termcheck compare <a.pbm> <b.pbm>
//       exit status 0 when the two bitmaps are equal; otherwise says how many pixels differ
//       and where the first one is.
//
// And of the real-terminal test (tests/e2e/x11_terminals.sh), which photographs terminal
// windows (binary PPM, as ImageMagick's import writes them):
//   termcheck console <folder> <keys> <out.txt>
//       like canvas, but writes the text console: a line "cursor <row> <col> 1", then 25
//       lines of 80 cells, each cell three hex bytes "cc ff bb" (character, colours). The
//       keys run out where the program waits at a prompt, its cursor shown.
//   termcheck paint <console.txt> <24|256>
//       prints that console to a terminal by itself (plain CUP and SGR, the PC colours as
//       24-bit or as their nearest entries of the 256-colour palette), the reference the
//       program's own screen is photographed against. Printable ASCII only.
//   termcheck cells <photo.ppm>
//       finds the two marker cells of the calibration screen (cells 1,1 and 25,80 painted
//       pure red) and prints "<x> <y> <cellW> <cellH>": where cell 1,1 begins and a cell's
//       size in pixels.
//   termcheck text <photo.ppm> <reference.ppm> <console.txt> <x y cellW cellH> <24|256>
//       the console area of the photo against the reference photo, pixel for pixel, and
//       each cell's background against the colour the console names. Prints what differs.
//   termcheck shot <photo.ppm> <canvas.pbm> <x y cellW cellH> <cols> <rows> <imageW> <imageH>
//       the canvas as the terminal shows it: an image of imageW x imageH pixels at cell
//       1,1 showing the canvas. A screen pixel stands for the canvas pixels its footprint
//       touches (screen column sx covers canvas columns sx * 640 / imageW up to
//       (sx + 1) * 640 / imageW, likewise rows). Counts the lit canvas pixels whose
//       footprint shows no lit screen pixel (lost), the lit screen pixels whose footprint
//       holds no lit canvas pixel (invented), and the pixels of the terminal's cell area
//       outside the image that are not black (unpainted). Exit status 0 when all are 0.
//   termcheck frame <a.pbm> <b.pbm> <kitty|sixel|braille> <cols> <rows> <cellW> <cellH> <gfxW> <gfxH>
//       the bytes of the frame the terminal backend sends to turn canvas a into canvas b on
//       a terminal of that kind and size (gfxW, gfxH: its largest sixel image, 0 unknown).
//       tmux-kitty and tmux-sixel: the same inside tmux, through its passthrough.
//   termcheck blank <photo.ppm> <x y cellW cellH>
//       exit status 0 when the 80 x 25 cells from x, y show one colour only (nothing left of
//       a picture); otherwise prints the first pixel that differs from the top-left one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/terminal/term_present.h"

namespace {

uint8_t gA[CANVAS_H][CANVAS_STRIDE], gB[CANVAS_H][CANVAS_STRIDE];

bool writePbm(const char* path, const uint8_t bits[CANVAS_H][CANVAS_STRIDE]) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  fprintf(f, "P4\n%d %d\n", CANVAS_W, CANVAS_H);
  fwrite(bits, 1, CANVAS_H * CANVAS_STRIDE, f);
  return fclose(f) == 0;
}

bool readPbm(const char* path, uint8_t bits[CANVAS_H][CANVAS_STRIDE]) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  int w = 0, h = 0;
  bool ok = fscanf(f, "P4 %d %d", &w, &h) == 2 && w == CANVAS_W && h == CANVAS_H && fgetc(f) != EOF &&
            fread(bits, 1, CANVAS_H * CANVAS_STRIDE, f) == CANVAS_H * CANVAS_STRIDE;
  fclose(f);
  return ok;
}

// chart on the headless double in the folder, the keys typed; false (and a message) where
// there is no such folder.
bool chartInFolder(const char* folder, const char* keys) {
  if (chdir(folder) != 0) {
    fprintf(stderr, "termcheck: no folder %s\n", folder);
    return false;
  }
  headlessStart();
  headlessType(keys);
  chartRun();
  return true;
}

int runCanvas(const char* folder, const char* keys, const char* out, const char* textsPath) {
  if (!chartInFolder(folder, keys)) return 2;
  if (textsPath == nullptr) return headlessWritePbm(out) ? 0 : 2;
  FILE* f = fopen(textsPath, "w");
  if (!f) return 2;
  memcpy(gA, gCanvas.bits, sizeof gA);
  for (int r = 0; r < CANVAS_TEXT_ROWS; r++) {
    std::string line;
    for (int c = 0; c < CANVAS_TEXT_COLS; c++) {
      uint8_t ch = textCellShown(gCanvas.bits, gCanvas.chars, r, c);
      line += ch ? static_cast<char>(ch) : ' ';
      if (ch)
        for (int k = 0; k < 8; k++) gA[8 * r + k][c] = 0;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    fprintf(f, "%s\n", line.c_str());
  }
  if (fclose(f) != 0) return 2;
  return writePbm(out, gA) ? 0 : 2;
}

int runReduce(const char* in, int w, int h, const char* out) {
  if (!readPbm(in, gA) || w < 1 || h < 1 || w > CANVAS_W || h > CANVAS_H) return 2;
  memset(gB, 0, sizeof gB);
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++)
      if ((gA[y][x >> 3] >> (7 - (x & 7))) & 1) {
        int dx = x * w / CANVAS_W, dy = y * h / CANVAS_H;
        gB[dy][dx >> 3] |= static_cast<uint8_t>(0x80 >> (dx & 7));
      }
  return writePbm(out, gB) ? 0 : 2;
}

// Unicode numbers the dots of a braille cell 1-2-3-7 down the left column and 4-5-6-8
// down the right; dot n is bit n-1 of the pattern.
const int kDotColumn[8] = {0, 0, 0, 1, 1, 1, 0, 1};
const int kDotRow[8] = {0, 1, 2, 0, 1, 2, 3, 3};

int runBraille(const char* screenPath, const char* out) {
  FILE* f = fopen(screenPath, "rb");
  if (!f) return 2;
  memset(gA, 0, sizeof gA);
  int bad = 0, row = 0, col = 0, c;
  while ((c = fgetc(f)) != EOF) {
    if (c == '\n') {
      row++;
      col = 0;
      continue;
    }
    if (c >= ' ' && c <= '~') {  // a blank, or a character of the canvas's text
      col++;
      continue;
    }
    if (c == 0xE2) {
      int b1 = fgetc(f), b2 = fgetc(f);
      unsigned cp = 0x2000u | ((static_cast<unsigned>(b1) & 0x3F) << 6) | (static_cast<unsigned>(b2) & 0x3F);
      if (cp >= 0x2800 && cp <= 0x28FF) {
        unsigned pattern = cp - 0x2800;
        for (int dot = 0; dot < 8; dot++) {
          if (!(pattern >> dot & 1)) continue;
          int x = 2 * col + kDotColumn[dot], y = 4 * row + kDotRow[dot];
          if (x < CANVAS_W && y < CANVAS_H) gA[y][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          else bad++;
        }
        col++;
        continue;
      }
    }
    if (bad++ < 5) fprintf(stderr, "termcheck: not braille at row %d, cell %d (byte %02X)\n", row + 1, col + 1, c);
    col++;
  }
  fclose(f);
  if (!writePbm(out, gA)) return 2;
  return bad == 0 ? 0 : 1;
}

int runCompare(const char* a, const char* b) {
  if (!readPbm(a, gA) || !readPbm(b, gB)) {
    fprintf(stderr, "termcheck: cannot read %s or %s\n", a, b);
    return 2;
  }
  int differ = 0, fx = -1, fy = -1;
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++)
      if (((gA[y][x >> 3] ^ gB[y][x >> 3]) >> (7 - (x & 7))) & 1) {
        if (differ++ == 0) {
          fx = x;
          fy = y;
        }
      }
  if (differ == 0) return 0;
  printf("%d pixels differ, the first at column %d, row %d\n", differ, fx, fy);
  return 1;
}


// ---- The real-terminal test's helpers -------------------------------------------------

int runConsole(const char* folder, const char* keys, const char* out) {
  if (!chartInFolder(folder, keys)) return 2;
  FILE* f = fopen(out, "w");
  if (!f) return 2;
  fprintf(f, "cursor %d %d 1\n", gConsole.row, gConsole.col);
  for (int r = 0; r < CONSOLE_ROWS; r++) {
    for (int c = 0; c < CONSOLE_COLS; c++) {
      const Cell& cell = gConsole.cells[r][c];
      fprintf(f, "%s%02x %02x %02x", c ? " " : "", cell.ch, cell.fg, cell.bg);
    }
    fputc('\n', f);
  }
  return fclose(f) == 0 ? 0 : 2;
}

struct ConsoleDump {
  int row, col, shown;
  unsigned ch[CONSOLE_ROWS][CONSOLE_COLS], fg[CONSOLE_ROWS][CONSOLE_COLS], bg[CONSOLE_ROWS][CONSOLE_COLS];
};
ConsoleDump gDump;

bool readConsole(const char* path, ConsoleDump* d) {
  FILE* f = fopen(path, "r");
  if (!f) return false;
  bool ok = fscanf(f, "cursor %d %d %d", &d->row, &d->col, &d->shown) == 3;
  for (int r = 0; ok && r < CONSOLE_ROWS; r++)
    for (int c = 0; ok && c < CONSOLE_COLS; c++)
      ok = fscanf(f, "%x %x %x", &d->ch[r][c], &d->fg[r][c], &d->bg[r][c]) == 3;
  fclose(f);
  return ok;
}

// The 16 colours of the PC's text console.
const uint32_t kPc[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The xterm 256-colour palette beyond the first 16: a 6 x 6 x 6 cube, then 24 greys.
uint32_t palette256(int i) {
  if (i < 232) {
    static const int level[6] = {0, 95, 135, 175, 215, 255};
    int v = i - 16;
    return static_cast<uint32_t>(level[v / 36] << 16 | level[v / 6 % 6] << 8 | level[v % 6]);
  }
  int g = 8 + 10 * (i - 232);
  return static_cast<uint32_t>(g << 16 | g << 8 | g);
}

int distance2(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) {
    int x = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    d += x * x;
  }
  return d;
}

int nearest256(uint32_t rgb) {
  int best = 16;
  for (int i = 17; i < 256; i++)
    if (distance2(palette256(i), rgb) < distance2(palette256(best), rgb)) best = i;
  return best;
}

// What a cell's colour looks like on a terminal of that many colours.
uint32_t shownColour(unsigned pc, int colours) { return colours == 256 ? palette256(nearest256(kPc[pc & 15])) : kPc[pc & 15]; }

void sgrColour(unsigned pc, bool fg, int colours) {
  if (colours == 256) printf("\x1b[%d;5;%dm", fg ? 38 : 48, nearest256(kPc[pc & 15]));
  else printf("\x1b[%d;2;%u;%u;%um", fg ? 38 : 48, kPc[pc & 15] >> 16, (kPc[pc & 15] >> 8) & 0xFF, kPc[pc & 15] & 0xFF);
}

int runPaint(const char* path, int colours) {
  if (!readConsole(path, &gDump)) return 2;
  printf("\x1b[?25l\x1b[0m\x1b[H\x1b[2J");
  unsigned fg = 99, bg = 99;
  for (int r = 0; r < CONSOLE_ROWS; r++) {
    printf("\x1b[%d;1H", r + 1);
    for (int c = 0; c < CONSOLE_COLS; c++) {
      unsigned ch = gDump.ch[r][c];
      if (ch == 0) ch = ' ';
      if (ch < 0x20 || ch > 0x7E) {
        fprintf(stderr, "termcheck: cell %d,%d holds %02X, not printable ASCII\n", r + 1, c + 1, ch);
        return 1;
      }
      if (gDump.fg[r][c] != fg) sgrColour(fg = gDump.fg[r][c], true, colours);
      if (gDump.bg[r][c] != bg) sgrColour(bg = gDump.bg[r][c], false, colours);
      putchar(static_cast<int>(ch));
    }
  }
  printf("\x1b[0m");
  if (gDump.shown) printf("\x1b[%d;%dH\x1b[?25h", gDump.row, gDump.col > CONSOLE_COLS ? CONSOLE_COLS : gDump.col);
  fflush(stdout);
  return 0;
}

struct Photo {
  int w, h;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFFu;
    const uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * w + x)];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
};

// A number of a PPM header, past blanks and comments.
bool ppmNumber(FILE* f, int* v) {
  int c = fgetc(f);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
    if (c == '#')
      while (c != '\n' && c != EOF) c = fgetc(f);
    c = fgetc(f);
  }
  if (c < '0' || c > '9') return false;
  *v = 0;
  while (c >= '0' && c <= '9') {
    *v = *v * 10 + (c - '0');
    c = fgetc(f);
  }
  return true;  // the one blank after the number is taken
}

bool readPhoto(const char* path, Photo* p) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  int maxval = 0;
  bool ok = fgetc(f) == 'P' && fgetc(f) == '6' && ppmNumber(f, &p->w) && ppmNumber(f, &p->h) &&
            ppmNumber(f, &maxval) && maxval == 255 && p->w > 0 && p->h > 0 && p->w < 10000 && p->h < 10000;
  if (ok) {
    p->rgb.resize(3 * static_cast<size_t>(p->w) * p->h);
    ok = fread(p->rgb.data(), 1, p->rgb.size(), f) == p->rgb.size();
  }
  fclose(f);
  if (!ok) fprintf(stderr, "termcheck: %s is not a binary PPM\n", path);
  return ok;
}

bool isMarker(uint32_t c) { return (c >> 16) >= 0xF0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) < 0x20; }

int runCells(const char* path) {
  Photo p;
  if (!readPhoto(path, &p)) return 2;
  // The first marker cell from the top-left, then the last from the bottom-right.
  int x0 = -1, y0 = -1;
  for (int y = 0; y < p.h && x0 < 0; y++)
    for (int x = 0; x < p.w; x++)
      if (isMarker(p.at(x, y))) {
        x0 = x;
        y0 = y;
        break;
      }
  if (x0 < 0) return 1;
  int x1 = x0, y1 = y0;
  while (isMarker(p.at(x1 + 1, y0))) x1++;
  while (isMarker(p.at(x0, y1 + 1))) y1++;
  int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
  // The other marker must be cell 25,80 of that grid.
  int lx = x0 + 79 * cw, ly = y0 + 24 * ch;
  if (!isMarker(p.at(lx, ly)) || !isMarker(p.at(lx + cw - 1, ly + ch - 1)) || isMarker(p.at(lx - 1, ly)) ||
      isMarker(p.at(lx + cw, ly + ch - 1)))
    return 1;
  printf("%d %d %d %d\n", x0, y0, cw, ch);
  return 0;
}

int runBlank(char** argv) {
  Photo p;
  if (!readPhoto(argv[2], &p)) return 2;
  int ox = atoi(argv[3]), oy = atoi(argv[4]), cw = atoi(argv[5]), ch = atoi(argv[6]);
  uint32_t first = p.at(ox, oy);
  for (int y = oy; y < oy + CONSOLE_ROWS * ch; y++)
    for (int x = ox; x < ox + CONSOLE_COLS * cw; x++)
      if (p.at(x, y) != first) {
        printf("pixel %d,%d is %06x, not %06x\n", x, y, p.at(x, y), first);
        return 1;
      }
  return 0;
}

int runText(char** argv) {
  Photo shot, ref;
  if (!readPhoto(argv[2], &shot) || !readPhoto(argv[3], &ref) || !readConsole(argv[4], &gDump)) return 2;
  int ox = atoi(argv[5]), oy = atoi(argv[6]), cw = atoi(argv[7]), ch = atoi(argv[8]), colours = atoi(argv[9]);
  int differ = 0, badCells = 0;
  for (int r = 0; r < CONSOLE_ROWS; r++) {
    for (int c = 0; c < CONSOLE_COLS; c++) {
      int cellDiffer = 0, bgCount = 0;
      uint32_t bg = shownColour(gDump.bg[r][c], colours);
      for (int y = 0; y < ch; y++) {
        for (int x = 0; x < cw; x++) {
          uint32_t a = shot.at(ox + c * cw + x, oy + r * ch + y);
          if (a != ref.at(ox + c * cw + x, oy + r * ch + y)) cellDiffer++;
          if (a == bg) bgCount++;
        }
      }
      // The cursor's cell shows the cursor's colours instead; its pixels still match the
      // reference, which shows the cursor in the same place.
      bool cursorCell = gDump.shown && r + 1 == gDump.row && c + 1 == (gDump.col > 80 ? 80 : gDump.col);
      if (cellDiffer > 0 || (!cursorCell && bgCount * 3 < cw * ch)) {
        if (badCells++ < 8)
          printf("cell %d,%d: %d pixels differ from the reference; background #%06X in %d of %d pixels\n", r + 1,
                 c + 1, cellDiffer, bg, bgCount, cw * ch);
      }
      differ += cellDiffer;
    }
  }
  if (badCells == 0) return 0;
  printf("%d cells wrong, %d pixels differ\n", badCells, differ);
  return 1;
}

bool lit(uint32_t c) {
  int luma = static_cast<int>(((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10;
  return luma >= 128;
}
bool black(uint32_t c) { return ((c >> 16) & 0xFF) < 24 && ((c >> 8) & 0xFF) < 24 && (c & 0xFF) < 24; }

bool canvasBit(int x, int y) { return (gA[y][x >> 3] >> (7 - (x & 7))) & 1; }

// The canvas pixels a screen pixel's footprint touches, along one axis: [*first, *last].
void footprint(int s, int screen, int canvas, int* first, int* last) {
  *first = static_cast<int>(static_cast<int64_t>(s) * canvas / screen);
  *last = static_cast<int>((static_cast<int64_t>(s + 1) * canvas + screen - 1) / screen) - 1;
  if (*last >= canvas) *last = canvas - 1;
}

int runShot(char** argv) {
  Photo p;
  if (!readPhoto(argv[2], &p) || !readPbm(argv[3], gA)) return 2;
  int ox = atoi(argv[4]), oy = atoi(argv[5]), cw = atoi(argv[6]), ch = atoi(argv[7]);
  int cols = atoi(argv[8]), rows = atoi(argv[9]), iw = atoi(argv[10]), ih = atoi(argv[11]);
  if (iw < 1 || ih < 1 || ox + iw > p.w || oy + ih > p.h) {
    printf("the image of %d x %d pixels does not fit the photo of %d x %d\n", iw, ih, p.w, p.h);
    return 1;
  }
  // reached[y][x]: canvas pixel (x, y) has a lit screen pixel in its footprint.
  static uint8_t reached[CANVAS_H][CANVAS_W];
  memset(reached, 0, sizeof reached);
  long invented = 0, lost = 0, unpainted = 0, litCanvas = 0;
  int firstInvented[2] = {-1, -1}, firstLost[2] = {-1, -1}, firstUnpainted[2] = {-1, -1};
  for (int sy = 0; sy < ih; sy++) {
    int cy0, cy1;
    footprint(sy, ih, CANVAS_H, &cy0, &cy1);
    for (int sx = 0; sx < iw; sx++) {
      if (!lit(p.at(ox + sx, oy + sy))) continue;
      int cx0, cx1;
      footprint(sx, iw, CANVAS_W, &cx0, &cx1);
      bool any = false;
      for (int cy = cy0; cy <= cy1; cy++)
        for (int cx = cx0; cx <= cx1; cx++)
          if (canvasBit(cx, cy)) {
            reached[cy][cx] = 1;
            any = true;
          }
      if (!any && invented++ == 0) {
        firstInvented[0] = sx;
        firstInvented[1] = sy;
      }
    }
  }
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++)
      if (canvasBit(x, y)) {
        litCanvas++;
        if (!reached[y][x] && lost++ == 0) {
          firstLost[0] = x;
          firstLost[1] = y;
        }
      }
  for (int y = 0; y < rows * ch; y++)
    for (int x = 0; x < cols * cw; x++) {
      if (x < iw && y < ih) continue;
      if (!black(p.at(ox + x, oy + y)) && unpainted++ == 0) {
        firstUnpainted[0] = x;
        firstUnpainted[1] = y;
      }
    }
  printf("lit %ld lost %ld invented %ld unpainted %ld", litCanvas, lost, invented, unpainted);
  if (lost) printf("; first lost canvas pixel %d,%d", firstLost[0], firstLost[1]);
  if (invented) printf("; first invented screen pixel %d,%d", firstInvented[0], firstInvented[1]);
  if (unpainted) printf("; first unpainted screen pixel %d,%d", firstUnpainted[0], firstUnpainted[1]);
  printf("\n");
  return lost == 0 && invented == 0 && unpainted == 0 && litCanvas > 0 ? 0 : 1;
}

std::vector<char> gFrameBytes(16 << 20);
std::vector<uint8_t> gFrameScratch(8 << 20);

int runFrame(char** argv) {
  static uint8_t b[CANVAS_H][CANVAS_STRIDE];
  if (!readPbm(argv[2], gA) || !readPbm(argv[3], b)) return 2;
  std::string mode = argv[4];
  bool tmux = mode.compare(0, 5, "tmux-") == 0;
  if (tmux) mode = mode.substr(5);
  static Presenter p;
  presenterInit(&p, atoi(argv[6]), atoi(argv[5]), gFrameScratch.data(), gFrameScratch.size());
  p.caps.da1Seen = true;
  p.caps.truecolor = true;
  p.caps.kittyGraphics = mode == "kitty";
  p.caps.sixel = mode == "sixel";
  p.caps.cellW = atoi(argv[7]);
  p.caps.cellH = atoi(argv[8]);
  p.caps.gfxW = atoi(argv[9]);
  p.caps.gfxH = atoi(argv[10]);
  p.caps.passthrough = tmux;
  consoleReset();
  gConsole.canvasMode = true;
  TermOut out;
  for (int pass = 0; pass < 2; pass++) {
    memcpy(gCanvas.bits, pass == 0 ? gA : b, sizeof gCanvas.bits);
    gCanvas.generation++;
    outInit(&out, gFrameBytes.data(), gFrameBytes.size());
    presenterFrame(&p, gConsole, gCanvas, &out);
  }
  if (graphicsName(presenterCanvasMode(&p)) != mode) {
    fprintf(stderr, "termcheck: the presenter chose %s\n", graphicsName(presenterCanvasMode(&p)));
    return 1;
  }
  printf("%zu\n", out.len);
  return out.overflow ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "canvas" && (argc == 5 || argc == 6)) return runCanvas(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
  if (what == "reduce" && argc == 6) return runReduce(argv[2], atoi(argv[3]), atoi(argv[4]), argv[5]);
  if (what == "braille" && argc == 4) return runBraille(argv[2], argv[3]);
  if (what == "compare" && argc == 4) return runCompare(argv[2], argv[3]);
  if (what == "console" && argc == 5) return runConsole(argv[2], argv[3], argv[4]);
  if (what == "paint" && argc == 4) return runPaint(argv[2], atoi(argv[3]));
  if (what == "cells" && argc == 3) return runCells(argv[2]);
  if (what == "text" && argc == 10) return runText(argv);
  if (what == "shot" && argc == 12) return runShot(argv);
  if (what == "frame" && argc == 11) return runFrame(argv);
  if (what == "blank" && argc == 7) return runBlank(argv);
  fprintf(stderr,
          "usage: termcheck canvas <folder> <keys> <out.pbm> [<texts.txt>]\n"
          "       termcheck braille <screen.txt> <out.pbm>\n"
          "       termcheck reduce <in.pbm> <w> <h> <out.pbm>\n"
          "       termcheck compare <a.pbm> <b.pbm>\n"
          "       termcheck console <folder> <keys> <out.txt>\n"
          "       termcheck paint <console.txt> <24|256>\n"
          "       termcheck cells <photo.ppm>\n"
          "       termcheck text <photo.ppm> <reference.ppm> <console.txt> <x> <y> <cellW> <cellH> <24|256>\n"
          "       termcheck shot <photo.ppm> <canvas.pbm> <x> <y> <cellW> <cellH> <cols> <rows> <imageW> <imageH>\n"
          "       termcheck frame <a.pbm> <b.pbm> <[tmux-]kitty|sixel|braille> <cols> <rows> <cellW> <cellH> <gfxW> <gfxH>\n"
          "       termcheck blank <photo.ppm> <x> <y> <cellW> <cellH>\n");
  return 2;
}
