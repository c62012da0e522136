// termcheck: helpers of the terminal's end-to-end tests (tests/e2e/term_*.sh).
//
//   termcheck canvas <folder> <keys> <out.pbm>
//       runs chart on the headless double in <folder> with the keys (the names of
//       platform/headless/headless.h, "{Enter}{Up}") and writes the canvas as it stood when the keys
//       ran out, as a binary PBM.
//   termcheck braille <screen.txt> <out.pbm>
//       reads a braille screen as tmux capture-pane prints it (50 lines of up to 320 cells)
//       and writes the 640 x 200 bitmap its dots show. Any cell that is neither a blank nor
//       a braille pattern is an error (exit status 1).
//   termcheck compare <a.pbm> <b.pbm>
//       exit status 0 when the two bitmaps are equal; otherwise says how many pixels differ
//       and where the first one is.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "chart/chart.h"
#include "platform/canvas.h"
#include "platform/headless/headless.h"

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

int runCanvas(const char* folder, const char* keys, const char* out) {
  if (chdir(folder) != 0) {
    fprintf(stderr, "termcheck: no folder %s\n", folder);
    return 2;
  }
  headlessStart();
  headlessType(keys);
  chartRun();
  return headlessWritePbm(out) ? 0 : 2;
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
    if (c == ' ') {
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

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "canvas" && argc == 5) return runCanvas(argv[2], argv[3], argv[4]);
  if (what == "braille" && argc == 4) return runBraille(argv[2], argv[3]);
  if (what == "compare" && argc == 4) return runCompare(argv[2], argv[3]);
  fprintf(stderr,
          "usage: termcheck canvas <folder> <keys> <out.pbm>\n"
          "       termcheck braille <screen.txt> <out.pbm>\n"
          "       termcheck compare <a.pbm> <b.pbm>\n");
  return 2;
}
