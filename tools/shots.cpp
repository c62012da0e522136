// shots: screenshots of chart and datafix for the README, made on the headless double.
//
//   shots <demo folder> <output folder>
//
// Runs chart (or datafix) on the demo data (tools/demogen.cpp) once for each picture, with the keys of a
// script, and when the script has run out (the double then presses Ctrl+Break) dumps what
// the program showed:
//   <name>.png   the picture, 640 x 400: each canvas row, or each pixel row of a text cell,
//                shown twice, as a PC monitor stretched the 200 rows to a 4:3 screen;
//   <name>.pbm   the canvas as it stood (chart and line pictures);
//   <name>.txt   the 80 x 25 console text (text pictures).
// Text screens are drawn with the canvas font (8 x 8 a cell) in the 16 PC colours; the
// blinking colours are drawn steady. PNG is compressed with zlib, its chunks written by
// boxfolio/picture.h.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "boxfolio/picture.h"
#include "chart/chart.h"
#include "datafix/datafix.h"
#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/font8x8.h"
#include "platform/headless/headless.h"

namespace {

constexpr int PIC_W = 640;
constexpr int PIC_H = 400;

// The 16 colours of the PC's text console.
const uint8_t kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// One picture: a colour index (0-15) a pixel.
uint8_t gPicture[PIC_H][PIC_W];

// An 8-bit palette PNG of gPicture.
bool writePng(const std::string& path) {
  std::string raw;
  raw.reserve(static_cast<size_t>(PIC_H) * (PIC_W + 1));
  for (int y = 0; y < PIC_H; y++) {
    raw.push_back(0);  // filter: none
    raw.append(reinterpret_cast<const char*>(gPicture[y]), PIC_W);
  }
  uLongf packedLen = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedLen, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedLen, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK) {
    fprintf(stderr, "shots: compressing %s failed\n", path.c_str());
    return false;
  }
  packed.resize(packedLen);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  putU32(&header, PIC_W);
  putU32(&header, PIC_H);
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, no filter set, no interlace
  pngChunk(&png, "IHDR", header);
  std::string palette;
  for (const auto& c : kPalette) palette.append(reinterpret_cast<const char*>(c), 3);
  pngChunk(&png, "PLTE", palette);
  pngChunk(&png, "IDAT", packed);
  pngChunk(&png, "IEND", "");

  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "shots: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  return fclose(f) == 0 && ok;
}

// The canvas: white on black, each row twice.
void pictureOfCanvas() {
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++) {
      uint8_t v = canvasPixel(x, y) ? 15 : 0;
      gPicture[2 * y][x] = v;
      gPicture[2 * y + 1][x] = v;
    }
}

// The text console: each cell's glyph in its colours, each pixel row twice.
void pictureOfConsole() {
  for (int r = 0; r < CONSOLE_ROWS; r++)
    for (int c = 0; c < CONSOLE_COLS; c++) {
      const Cell& cell = gConsole.cells[r][c];
      const uint8_t* glyph = fontGlyph(cell.ch);
      uint8_t fg = static_cast<uint8_t>(cell.fg & 15), bg = static_cast<uint8_t>(cell.bg & 15);
      for (int gy = 0; gy < 8; gy++) {
        uint8_t bits = glyph[gy];
        for (int gx = 0; gx < 8; gx++) {
          uint8_t v = (bits & (0x80 >> gx)) ? fg : bg;
          gPicture[2 * (8 * r + gy)][8 * c + gx] = v;
          gPicture[2 * (8 * r + gy) + 1][8 * c + gx] = v;
        }
      }
    }
}

struct Shot {
  const char* name;
  bool datafix;         // run datafix in the place of chart
  const char* folder;   // the working folder, under the demo folder
  const char* keys;     // headlessType script
};

// The line picture: Enter through the request screen, "L", the crosshair moved (diagonal
// PgDn, arrows, digit keys for the step) and a trend line under the lows between two "L"
// marks, from the centre (352, 156) to (630, 122).
const Shot kShots[] = {
    {"request", false, "random", "GM{Enter}{Enter}12/31/92{Enter}1{Enter}"},
    {"chart", false, "ascii", "{Enter}{Enter}{Enter}"},
    {"dj-crash", false, "random", "DJ{Enter}1/1/87{Enter}12/31/88{Enter}25{Enter}3{Enter}"},
    {"linemode", false, "ascii",
     "{Enter}{Enter}{Enter}L"
     "{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}"
     "4{Right}{Right}{Right}{Right}{Right}{Right}{Right}8{Down}L"
     "9{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}"
     "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}"
     "8{Right}9{Up}{Up}{Up}7{Up}L"},
    {"datafix", true, ".", "GM{Enter}A{Enter}random{Enter}"},
};

bool takeShot(const Shot& shot, const std::string& demo, const std::string& out) {
  std::string folder = demo + "/" + shot.folder;
  if (chdir(folder.c_str()) != 0) {
    fprintf(stderr, "shots: no demo folder %s (run demogen first)\n", folder.c_str());
    return false;
  }
  headlessStart();
  headlessType(shot.keys);
  int status = shot.datafix ? datafixRun() : chartRun();
  if (status != 0 || !headlessScriptEnded() || headlessScriptLeft() != 0) {
    fprintf(stderr, "shots: %s: the program ended with status %d before its keys ran out\n", shot.name, status);
    return false;
  }
  std::string base = out + "/" + shot.name;
  if (gConsole.canvasMode) {
    if (!headlessWritePbm((base + ".pbm").c_str())) return false;
    pictureOfCanvas();
  } else {
    FILE* f = fopen((base + ".txt").c_str(), "w");
    if (!f) return false;
    std::string text = headlessScreenText() + "\n";
    fwrite(text.data(), 1, text.size(), f);
    if (fclose(f) != 0) return false;
    pictureOfConsole();
  }
  if (!writePng(base + ".png")) return false;
  printf("  %s.png\n", base.c_str());
  return true;
}

std::string absolute(const char* path) {
  if (path[0] == '/') return path;
  char here[4096];
  if (!getcwd(here, sizeof here)) return path;
  return std::string(here) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: shots <demo folder> <output folder>\n");
    return 2;
  }
  const std::string demo = absolute(argv[1]);
  const std::string out = absolute(argv[2]);
  for (const Shot& shot : kShots)
    if (!takeShot(shot, demo, out)) return 1;
  return 0;
}
