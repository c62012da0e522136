// streamcheck: replays a terminal byte stream (a program's output as tmux pipe-pane logs
// it) through a terminal emulator (libvterm) and says when each text was first on screen.
//
//   streamcheck <log> <rows> <cols> <what>...
//       <what> is "row:col:text" (the text at that place, 1-based) or "braille" (any
//       braille pattern anywhere: the canvas is up). Prints one line per <what>: the number
//       of bytes of the stream after which it was first on screen, or -1 when never.
//
// The screen is looked at after every byte that changed it, so a text that was on screen
// for one frame only is found, and of two texts sent one after the other the first is
// found first.
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Want {
  bool braille;
  int row, col;
  std::string text;
  long long at;
};

struct Replay {
  VTerm* vt;
  VTermScreen* screen;
  int rows, cols;
  std::vector<bool> dirty;
};

int onDamage(VTermRect rect, void* user) {
  Replay* r = static_cast<Replay*>(user);
  for (int row = rect.start_row; row < rect.end_row && row < r->rows; row++) r->dirty[row] = true;
  return 1;
}

int onMoveRect(VTermRect dest, VTermRect, void* user) { return onDamage(dest, user); }

uint32_t charAt(const Replay& r, int row, int col) {
  VTermScreenCell c;
  VTermPos pos{row, col};
  vterm_screen_get_cell(r.screen, pos, &c);
  return c.chars[0] == 0 ? ' ' : c.chars[0];
}

bool shows(const Replay& r, const Want& w) {
  if (w.braille) {
    for (int row = 0; row < r.rows; row++) {
      if (!r.dirty[row]) continue;
      for (int col = 0; col < r.cols; col++) {
        uint32_t c = charAt(r, row, col);
        if (c > 0x2800 && c <= 0x28FF) return true;
      }
    }
    return false;
  }
  if (!r.dirty[w.row - 1]) return false;
  for (size_t i = 0; i < w.text.size(); i++) {
    int col = w.col - 1 + static_cast<int>(i);
    if (col >= r.cols || charAt(r, w.row - 1, col) != static_cast<unsigned char>(w.text[i])) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: streamcheck <log> <rows> <cols> <row:col:text | braille>...\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "streamcheck: cannot read %s\n", argv[1]);
    return 2;
  }
  std::string stream;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) stream.append(buf, n);
  fclose(f);

  Replay r;
  r.rows = atoi(argv[2]);
  r.cols = atoi(argv[3]);
  if (r.rows < 1 || r.cols < 1) return 2;
  r.dirty.assign(static_cast<size_t>(r.rows), false);
  std::vector<Want> wants;
  for (int i = 4; i < argc; i++) {
    Want w{false, 0, 0, "", -1};
    if (strcmp(argv[i], "braille") == 0) {
      w.braille = true;
    } else {
      char* end = nullptr;
      w.row = static_cast<int>(strtol(argv[i], &end, 10));
      if (*end == ':') w.col = static_cast<int>(strtol(end + 1, &end, 10));
      if (*end != ':' || w.row < 1 || w.row > r.rows || w.col < 1 || w.col > r.cols) {
        fprintf(stderr, "streamcheck: not row:col:text: %s\n", argv[i]);
        return 2;
      }
      w.text = end + 1;
    }
    wants.push_back(w);
  }

  r.vt = vterm_new(r.rows, r.cols);
  vterm_set_utf8(r.vt, 1);
  r.screen = vterm_obtain_screen(r.vt);
  VTermScreenCallbacks cb;
  memset(&cb, 0, sizeof cb);
  cb.damage = onDamage;
  cb.moverect = onMoveRect;
  vterm_screen_set_callbacks(r.screen, &cb, &r);
  vterm_screen_reset(r.screen, 1);

  for (size_t at = 0; at < stream.size(); at++) {
    vterm_input_write(r.vt, stream.data() + at, 1);
    vterm_screen_flush_damage(r.screen);
    bool any = false;
    for (bool d : r.dirty) any = any || d;
    if (!any) continue;
    for (Want& w : wants)
      if (w.at < 0 && shows(r, w)) w.at = static_cast<long long>(at + 1);
    r.dirty.assign(static_cast<size_t>(r.rows), false);
  }
  for (const Want& w : wants) printf("%lld\n", w.at);
  vterm_free(r.vt);
  return 0;
}
