// boxfolio/viewterm.cpp: `boxfolio view` in the terminal: the rows read, the screen taken in
// window mode of the terminal backend, a frame after every change (only the cells that
// changed), and with --follow the file read again whenever it changes.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boxfolio/series.h"
#include "boxfolio/view.h"
#include "common/report.h"
#include "platform/terminal/term_cells.h"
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
  bool dirty = true;
  int64_t lastCheck = monotonicMs();
  for (;;) {
    const TermWindow w = terminalWindow();
    if (w.gone) break;
    if (w.rows != view.gridRows || w.cols != view.gridCols) {
      viewResize(&view, w.rows, w.cols);
      dirty = true;
    }
    if (dirty) {
      viewDraw(view, &grid);
      const TextOptions opts = {w.caps->truecolor, w.caps->colors256};
      frame.resize(static_cast<size_t>(grid.rows) * static_cast<size_t>(grid.cols) * 48 + 4096);
      TermOut out;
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
  return 0;
}
