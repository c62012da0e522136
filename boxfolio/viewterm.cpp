// boxfolio/viewterm.cpp: `boxfolio view` in the terminal: the rows read, the screen taken in
// window mode of the terminal backend, a frame after every change (only the cells that
// changed), and with --follow the file read again whenever it changes.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boxfolio/series.h"
#include "boxfolio/pixels.h"
#include "boxfolio/view.h"
#include "common/report.h"
#include "platform/terminal/term_cells.h"
#include "platform/terminal/term_image.h"
#include "platform/terminal/terminal.h"

namespace {

int64_t monotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads the input again while the screen is taken: the reader's message, which would go to
// stderr, comes back as text instead.
bool reloadInput(const BoxRequest& request, ChartedInput* in, std::string* message) {
  fflush(stderr);
  FILE* capture = tmpfile();
  const int saved = dup(STDERR_FILENO);
  if (capture && saved >= 0) dup2(fileno(capture), STDERR_FILENO);
  const bool ok = viewLoad(request, in, false);
  fflush(stderr);
  if (capture && saved >= 0) {
    dup2(saved, STDERR_FILENO);
    char text[512];
    rewind(capture);
    const size_t n = fread(text, 1, sizeof text - 1, capture);
    text[n] = 0;
    char* nl = strchr(text, '\n');
    if (nl) *nl = 0;
    *message = strncmp(text, "boxfolio: ", 10) == 0 ? text + 10 : text;
  }
  if (saved >= 0) close(saved);
  if (capture) fclose(capture);
  return ok;
}

// What tells that a file changed: its identity, size and time of change.
struct FileMark {
  bool present;
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime, ctime;
};

FileMark fileMark(const std::string& path) {
  FileMark m{};
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return m;
  m.present = true;
  m.dev = st.st_dev;
  m.ino = st.st_ino;
  m.size = st.st_size;
  m.mtime = st.st_mtim;
  m.ctime = st.st_ctim;
  return m;
}

bool sameMark(const FileMark& a, const FileMark& b) {
  return a.present == b.present && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
         a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec && a.ctime.tv_sec == b.ctime.tv_sec &&
         a.ctime.tv_nsec == b.ctime.tv_nsec;
}

constexpr int FOLLOW_CHECK_MS = 250;

// ---- Pictures -----------------------------------------------------------------------------

enum ImageKind { IMAGE_NONE, IMAGE_KITTY, IMAGE_SIXEL };
const char kKittyDelete[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
constexpr unsigned VIEW_IMAGE_ID = 2;

// How this terminal shows the chart: kitty graphics or sixel where it shows them and its cell
// size is known (BOXFOLIO_GRAPHICS=cells, braille or halfblock: cells), and the picture's size:
// the window's, a sixel one ending above the last text row (xterm draws no band below its
// top), within the largest sixel image the terminal draws.
ImageKind imageKind(const TermWindow& w, int* pw, int* ph) {
  const char* setting = getenv("BOXFOLIO_GRAPHICS");
  if (setting && (strcmp(setting, "cells") == 0 || strcmp(setting, "braille") == 0 || strcmp(setting, "halfblock") == 0))
    return IMAGE_NONE;
  if (w.cellW <= 0 || w.cellH <= 0 || w.rows < 2) return IMAGE_NONE;
  const TermCaps& c = *w.caps;
  ImageKind kind = IMAGE_NONE;
  if (c.kittyGraphics && w.forced != GFX_SIXEL) kind = IMAGE_KITTY;
  else if (c.sixel && !c.sixelRefused) kind = IMAGE_SIXEL;
  if (kind == IMAGE_NONE) return kind;
  *pw = w.cols * w.cellW;
  *ph = (kind == IMAGE_SIXEL ? w.rows - 1 : w.rows) * w.cellH;
  if (kind == IMAGE_SIXEL) {
    if (c.gfxW > 0 && *pw > c.gfxW) *pw = c.gfxW;
    if (c.gfxH > 0 && *ph > c.gfxH) *ph = c.gfxH / 6 * 6;
  }
  return kind;
}

struct Pictures {
  ImageKind kind = IMAGE_NONE;
  PixelRenderer renderer;
  std::vector<uint8_t> rgba, last;  // this frame's pixels and the last one's sent
  bool showingCells = false;        // the help is shown in cells instead
};

// The frame of the picture: nothing when its pixels are those sent last.
void picture(const BoxView& v, const TermWindow& w, Pictures* p, std::vector<char>* frame, TermOut* out) {
  const size_t stride = static_cast<size_t>(v.pixelW) * 4;
  p->rgba.resize(stride * static_cast<size_t>(v.pixelH));
  outInit(out, frame->data(), 0);
  if (!viewPicture(v, &p->renderer, p->rgba.data(), stride)) return;
  if (p->rgba == p->last) return;
  p->last = p->rgba;
  frame->resize(p->rgba.size() * 2 + (1 << 20));
  outInit(out, frame->data(), frame->size());
  if (w.caps->sync) outStr(out, "\x1b[?2026h");
  outStr(out, "\x1b[H");
  const size_t from = out->len;
  const RgbImage image{v.pixelW, v.pixelH, stride, p->rgba.data(), 4};
  if (p->kind == IMAGE_KITTY) kittyRgbEncode(image, w.cols, w.rows, VIEW_IMAGE_ID, out);
  else sixelRgbEncode(image, out);
  // Inside tmux the picture goes to the terminal tmux runs in.
  if (w.caps->passthrough) outWrapPassthrough(out, from);
  if (w.caps->sync) outStr(out, "\x1b[?2026l");
}

}  // namespace

bool viewLoad(const BoxRequest& request, ChartedInput* in, bool progress) {
  // A file that reads in a blink is read whole; a long one row by row, counted on the way.
  struct stat st;
  if (!progress || stat(request.input.c_str(), &st) != 0 || st.st_size < (32 << 20)) return chartRequest(request, in);
  std::string messages;
  in->source.rows.clear();
  in->source.places.clear();
  // Room for as many rows as the file could hold (a row takes 16 bytes at the least), so the
  // rows are never copied as they grow; pages no row reaches are never touched.
  const size_t most = static_cast<size_t>(st.st_size) / 16;
  in->source.rows.reserve(most);
  in->source.places.reserve(most);
  int64_t count = 0;
  const std::string shown = printableName(request.input.c_str());
  bool ok = streamPriceRowsWith(
      request,
      [&](const pnf::Row& row, const RowPlace& place) {
        in->source.rows.push_back(row);
        in->source.places.push_back(place);
        if (progress && (++count & 0xFFFFF) == 0) {
          fprintf(stderr, "\rboxfolio: reading %s: %lld rows", shown.c_str(), static_cast<long long>(count));
          fflush(stderr);
        }
        return true;
      },
      &in->source, &messages);
  if (progress) fputs("\r\x1b[K", stderr);
  in->name = in->source.name;
  in->file = in->source.file;
  if (ok) ok = chartRows(in->source.rows, request, in->file, &in->chart, &messages);
  fputs(messages.c_str(), stderr);
  return ok;
}

int viewMain(int argc, char** argv) {
  BoxRequest request;
  const int status = parseRequest(CMD_VIEW, argc, argv, &request);
  if (status >= 0) return status;
  if (request.scale == SCALE_CHART) {
    fputs("boxfolio view: --scale chart is draw's; view charts on the traditional, fixed, percent and atr scales\n", stderr);
    return 2;
  }
  if (request.follow && request.input == "-") {
    fputs("boxfolio view: --follow reads a file again, and standard input cannot be read twice\n", stderr);
    return 2;
  }
  ChartedInput input;
  if (!viewLoad(request, &input, isatty(STDERR_FILENO))) return 1;
  const std::string file = input.file;
  BoxView view;
  viewOpen(&view, std::move(input), viewSettingsFrom(request), 24, 80);
  FileMark mark = request.follow ? fileMark(file) : FileMark{};
  // Read again, the file is the one found now (a ticker's price file by its path), not a name
  // to look up once more.
  BoxRequest again = request;
  again.input = file.find('/') == std::string::npos ? "./" + file : file;
  // Bad input is told first, as the other commands tell it.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    fputs("boxfolio view: this command needs a terminal; its input and output must not be redirected "
          "(boxfolio text writes the chart as text).\n",
          stderr);
    return 2;
  }

  const int started = terminalStartWindow("boxfolio");
  if (started != 0) return started;

  CellGrid grid;
  CellShown shown;
  std::vector<char> frame;
  std::unique_ptr<Pictures> owned(new Pictures);
  Pictures& pictures = *owned;
  bool dirty = true;
  int64_t lastCheck = monotonicMs();
  for (;;) {
    const TermWindow w = terminalWindow();
    if (w.gone) break;
    if (w.rows != view.gridRows || w.cols != view.gridCols) {
      viewResize(&view, w.rows, w.cols);
      dirty = true;
    }
    // Pictures where the terminal shows them (the sizes may have changed with the window).
    int pw = 0, ph = 0;
    const ImageKind kind = imageKind(w, &pw, &ph);
    if (kind != pictures.kind || pw != view.pixelW || ph != view.pixelH) {
      if (pictures.kind == IMAGE_KITTY) terminalWindowWrite(kKittyDelete, sizeof kKittyDelete - 1);
      pictures.kind = kind;
      pictures.last.clear();
      viewUsePixels(&view, kind == IMAGE_NONE ? 0 : pw, ph, w.cellW, w.cellH);
      cellShownForget(&shown);
      dirty = true;
    }
    if (dirty) {
      TermOut out;
      if (pictures.kind != IMAGE_NONE && !view.help) {
        if (pictures.showingCells) {
          // Coming back from the help's cells: the screen cleared under the picture.
          terminalWindowWrite("\x1b[0m\x1b[2J", 7);
          pictures.showingCells = false;
          pictures.last.clear();
        }
        picture(view, w, &pictures, &frame, &out);
        if (out.len > 0 && !out.overflow) terminalWindowWrite(out.data, out.len);
        cellShownForget(&shown);
      } else {
        if (pictures.kind != IMAGE_NONE && !pictures.showingCells) {
          // The help is drawn in cells over no picture.
          if (pictures.kind == IMAGE_KITTY) terminalWindowWrite(kKittyDelete, sizeof kKittyDelete - 1);
          pictures.showingCells = true;
          pictures.last.clear();
          cellShownForget(&shown);
        }
        viewDraw(view, &grid);
        const TextOptions opts = {w.caps->truecolor, w.caps->colors256};
        frame.resize(static_cast<size_t>(grid.rows) * static_cast<size_t>(grid.cols) * 48 + 4096);
        outInit(&out, frame.data(), frame.size());
        if (w.caps->sync) outStr(&out, "\x1b[?2026h");
        const size_t head = out.len;
        cellsFrame(&shown, grid, opts, &out);
        if (out.overflow) {
          cellShownForget(&shown);  // the next frame repaints in full
        } else if (out.len > head) {
          if (w.caps->sync) outStr(&out, "\x1b[?2026l");
          terminalWindowWrite(out.data, out.len);
        }
      }
      dirty = false;
    }
    TermEvent events[256];
    const int n = terminalWindowWait(request.follow ? FOLLOW_CHECK_MS : 1000, events, 256);
    bool quit = false;
    for (int i = 0; i < n && !quit; i++) {
      switch (events[i].kind) {
        case TERM_KEY: {
          const ViewResult r = viewKey(&view, events[i].key);
          if (r == VIEW_QUIT) quit = true;
          if (r == VIEW_CHANGED) dirty = true;
          break;
        }
        case TERM_MOUSE:
          if (viewMouse(&view, events[i].mouse) == VIEW_CHANGED) dirty = true;
          break;
        case TERM_BREAK: quit = true; break;
        case TERM_RESIZE:
          cellShownForget(&shown);
          pictures.last.clear();
          dirty = true;
          break;
        default: break;
      }
    }
    if (quit) break;
    if (request.follow && monotonicMs() - lastCheck >= FOLLOW_CHECK_MS) {
      lastCheck = monotonicMs();
      const FileMark now = fileMark(file);
      if (!sameMark(now, mark)) {
        mark = now;
        ChartedInput fresh;
        std::string message;
        if (reloadInput(again, &fresh, &message)) {
          viewReplaceRows(&view, std::move(fresh));
          view.note.clear();
        } else {
          view.note = "the chart is as last read: " + (message.empty() ? file + " cannot be read" : message);
        }
        dirty = true;
      }
    }
  }
  terminalStop();
  owned.reset();
  pixelsRelease();
  return 0;
}
