// boxfolio/pixels.cpp: the layout drawn in pixels with cairo.
//
// One procedure (paintLayout) walks the layout and says what to draw, in order, to a
// painter: cairo's for PNG, frames in memory and PDF, and a writer of SVG elements. The SVG is
// written as elements of its own rather than through cairo's SVG surface, which draws every
// character as a glyph outline: a report's SVG keeps its labels as text, to search and to
// select. In a raster the boxes are the bulk of the work, so they are drawn once a frame as
// two small anti-aliased pictures (a cross, a circle) by cairo, and placed box by box.
#include "boxfolio/pixels.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kFontFamily[] = "DejaVu Sans Mono";
const char kSvgFontFamily[] = "DejaVu Sans Mono, monospace";

const PixelColours kLight = {
    0xffffff,  // background
    0xe3e6ea,  // grid
    0x8a9099,  // the plot's frame and the ticks
    0x1e2328,  // text
    0x0a8f3c,  // X
    0xd0262b,  // O
    0x2563d9,  // trend lines
    0x2e7bff,  // buy
    0xff8c00,  // sell
    0x9b2fae,  // objectives
};
const PixelColours kDark = {
    0x17191d,  // background
    0x30343a,  // grid
    0x6b727c,  // frame
    0xdde1e6,  // text
    0x4cd27a,  // X
    0xff5a5f,  // O
    0x5aa0ff,  // trend lines
    0x4d8dff,  // buy
    0xffa227,  // sell
    0xd57ce6,  // objectives
};

struct Rgba {
  double r, g, b, a;
};

Rgba rgba(uint32_t rgb, double alpha = 1) {
  return Rgba{static_cast<double>(rgb >> 16 & 0xff) / 255, static_cast<double>(rgb >> 8 & 0xff) / 255,
              static_cast<double>(rgb & 0xff) / 255, alpha};
}

enum Align { ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTRE };

// Text as it may be drawn: valid UTF-8 of printable characters, at most `most` of them (a
// control character or a byte that begins no character is '?'), so that cairo, which stops
// drawing at invalid UTF-8, and an SVG reader, which refuses control characters, take it.
std::string drawableText(const std::string& s, size_t most = SIZE_MAX) {
  std::string out;
  size_t chars = 0;
  for (size_t p = 0; p < s.size() && chars < most; chars++) {
    const unsigned char b = static_cast<unsigned char>(s[p]);
    int more = b >= 0xf0 && b < 0xf5 ? 3 : b >= 0xe0 && b < 0xf0 ? 2 : b >= 0xc2 && b < 0xe0 ? 1 : b < 0x80 ? 0 : -1;
    uint32_t c = more == 3 ? b & 0x07u : more == 2 ? b & 0x0fu : more == 1 ? b & 0x1fu : b;
    size_t q = p + 1;
    for (int i = 0; i < more; i++, q++) {
      if (q >= s.size() || (static_cast<unsigned char>(s[q]) & 0xc0u) != 0x80u) {
        more = -1;
        break;
      }
      c = c << 6 | (static_cast<unsigned char>(s[q]) & 0x3fu);
    }
    const bool bad = more < 0 || c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0x10ffff || (c >= 0xd800 && c < 0xe000) ||
                     (more == 2 && c < 0x800) || (more == 3 && c < 0x10000);
    if (bad) {
      out += '?';
      p++;
    } else {
      out.append(s, p, q - p);
      p = q;
    }
  }
  return out;
}

size_t charCount(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xc0u) != 0x80u) n++;
  return n;
}

// The geometry of a box's glyph in a box of w x h pixels: the cross from corner to corner and
// the circle (an ellipse in a box that is not square) inset from the edges, and the width of
// their strokes.
struct Glyph {
  double insetX, insetY, width;
};
Glyph glyphOf(int w, int h) {
  const double m = std::min(w, h);
  return Glyph{std::max(0.9, w * 0.17), std::max(0.9, h * 0.17), std::max(1.6, m * 0.13)};
}

void glyphPath(cairo_t* cr, double x, double y, int w, int h, bool rising) {
  const Glyph g = glyphOf(w, h);
  if (rising) {
    cairo_move_to(cr, x + g.insetX, y + g.insetY);
    cairo_line_to(cr, x + w - g.insetX, y + h - g.insetY);
    cairo_move_to(cr, x + w - g.insetX, y + g.insetY);
    cairo_line_to(cr, x + g.insetX, y + h - g.insetY);
  } else {
    cairo_save(cr);
    cairo_translate(cr, x + w / 2.0, y + h / 2.0);
    cairo_scale(cr, std::max(0.5, w / 2.0 - g.insetX), std::max(0.5, h / 2.0 - g.insetY));
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);  // the stroke's width in pixels, not in the ellipse's scale
  }
}

// ---- Painters ----------------------------------------------------------------------------

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void rect(double x, double y, double w, double h, Rgba c) = 0;
  virtual void outline(double x, double y, double w, double h, double width, Rgba c) = 0;
  virtual void polyline(const std::vector<double>& xy, double width, Rgba c, bool dashed) = 0;
  virtual void box(int x, int y, int w, int h, bool rising, Rgba c) = 0;
  // Text (drawable UTF-8) whose baseline is at y; x is its left, right or centre, its width
  // the font's advance a character (the font is monospaced).
  virtual void text(double x, double y, const std::string& s, double size, bool bold, Rgba c, Align align) = 0;
};

struct FontFaces {
  cairo_font_face_t* normal = nullptr;
  cairo_font_face_t* bold = nullptr;
  FontFaces() {
    normal = cairo_toy_font_face_create(kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    bold = cairo_toy_font_face_create(kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  }
  ~FontFaces() {
    cairo_font_face_destroy(normal);
    cairo_font_face_destroy(bold);
  }
  FontFaces(const FontFaces&) = delete;
  FontFaces& operator=(const FontFaces&) = delete;
};

// A box's glyph as premultiplied ARGB pixels (cairo's own format), w x h.
struct Sprite {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
};

void makeSprite(int w, int h, bool rising, Rgba c, Sprite* out) {
  out->w = w;
  out->h = h;
  out->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out->pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(s);
  glyphPath(cr, 0, 0, w, h, rising);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_set_line_width(cr, glyphOf(w, h).width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
}

class CairoPainter : public Painter {
 public:
  CairoPainter(cairo_t* cr, cairo_surface_t* image, const FontFaces* faces, const PixelFont& font,
               const Sprite* sprites)
      : cr_(cr), image_(image), faces_(faces), font_(font), sprites_(sprites) {}

  void rect(double x, double y, double w, double h, Rgba c) override {
    drawing();
    cairo_rectangle(cr_, x, y, w, h);
    set(c);
    cairo_fill(cr_);
  }
  void outline(double x, double y, double w, double h, double width, Rgba c) override {
    drawing();
    cairo_rectangle(cr_, x + width / 2, y + width / 2, w - width, h - width);
    set(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
  }
  void polyline(const std::vector<double>& xy, double width, Rgba c, bool dashed) override {
    if (xy.size() < 4) return;
    drawing();
    cairo_move_to(cr_, xy[0], xy[1]);
    for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr_, xy[i], xy[i + 1]);
    set(c);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, dashed ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    if (dashed) {
      const double dash[2] = {5, 4};
      cairo_set_dash(cr_, dash, 2, 0);
    }
    cairo_stroke(cr_);
    if (dashed) cairo_set_dash(cr_, nullptr, 0, 0);
  }
  void box(int x, int y, int w, int h, bool rising, Rgba c) override {
    const Sprite* sp = sprites_ ? &sprites_[rising ? 0 : 1] : nullptr;
    if (sp && image_ && sp->w == w && sp->h == h) {
      place(x, y, *sp);
      return;
    }
    drawing();
    glyphPath(cr_, x, y, w, h, rising);
    set(c);
    cairo_set_line_width(cr_, glyphOf(w, h).width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr_);
  }
  void text(double x, double y, const std::string& s, double size, bool bold, Rgba c, Align align) override {
    if (s.empty()) return;
    drawing();
    cairo_set_font_face(cr_, bold ? faces_->bold : faces_->normal);
    cairo_set_font_size(cr_, size);
    const double w = static_cast<double>(charCount(s)) * font_.advance * size / font_.size;
    if (align == ALIGN_RIGHT) x -= w;
    else if (align == ALIGN_CENTRE) x -= w / 2;
    set(c);
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, s.c_str());
  }
  // The pixels written straight into the image are handed back to cairo.
  void finish() { drawing(); }

 private:
  void set(Rgba c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }
  void drawing() {
    if (direct_) {
      cairo_surface_mark_dirty(image_);
      direct_ = false;
    }
  }
  // A box's glyph over what is drawn: premultiplied "over", the image being opaque.
  void place(int x, int y, const Sprite& sp) {
    if (!direct_) {
      cairo_surface_flush(image_);
      data_ = cairo_image_surface_get_data(image_);
      stride_ = cairo_image_surface_get_stride(image_);
      w_ = cairo_image_surface_get_width(image_);
      h_ = cairo_image_surface_get_height(image_);
      direct_ = true;
    }
    if (!data_) return;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(w_, x + sp.w), y1 = std::min(h_, y + sp.h);
    for (int yy = y0; yy < y1; yy++) {
      uint32_t* row = reinterpret_cast<uint32_t*>(data_ + static_cast<ptrdiff_t>(yy) * stride_);
      const uint32_t* src = sp.pixels.data() + static_cast<size_t>(yy - y) * static_cast<size_t>(sp.w);
      for (int xx = x0; xx < x1; xx++) {
        const uint32_t s = src[xx - x];
        const uint32_t a = s >> 24;
        if (a == 0) continue;
        if (a == 255) {
          row[xx] = s;
          continue;
        }
        const uint32_t d = row[xx], k = 255 - a;
        const uint32_t r = (s >> 16 & 0xff) + ((d >> 16 & 0xff) * k + 127) / 255;
        const uint32_t g = (s >> 8 & 0xff) + ((d >> 8 & 0xff) * k + 127) / 255;
        const uint32_t b = (s & 0xff) + ((d & 0xff) * k + 127) / 255;
        row[xx] = 0xff000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
      }
    }
  }

  cairo_t* cr_;
  cairo_surface_t* image_;  // the raster drawn into (nullptr for PDF)
  const FontFaces* faces_;
  PixelFont font_;
  const Sprite* sprites_;  // X and O, or nullptr to draw each box as a path
  bool direct_ = false;
  unsigned char* data_ = nullptr;
  int stride_ = 0, w_ = 0, h_ = 0;
};

void appendNumber(std::string* out, double v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.7g", std::fabs(v) < 5e-8 ? 0.0 : v);
  *out += buf;
}

void appendColour(std::string* out, const char* attribute, Rgba c) {
  char buf[64];
  snprintf(buf, sizeof buf, " %s=\"#%02x%02x%02x\"", attribute, static_cast<int>(std::lround(c.r * 255)),
           static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
  *out += buf;
  if (c.a < 1) {
    *out += ' ';
    *out += attribute;
    *out += "-opacity=\"";
    appendNumber(out, c.a);
    *out += '"';
  }
}

void appendEscaped(std::string* out, const std::string& s) {
  for (char c : s) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
      default: *out += c;
    }
  }
}

class SvgPainter : public Painter {
 public:
  explicit SvgPainter(std::string* out) : out_(out) {}
  void rect(double x, double y, double w, double h, Rgba c) override {
    *out_ += "<rect x=\"";
    appendNumber(out_, x);
    *out_ += "\" y=\"";
    appendNumber(out_, y);
    *out_ += "\" width=\"";
    appendNumber(out_, w);
    *out_ += "\" height=\"";
    appendNumber(out_, h);
    *out_ += '"';
    appendColour(out_, "fill", c);
    *out_ += "/>\n";
  }
  void outline(double x, double y, double w, double h, double width, Rgba c) override {
    *out_ += "<rect x=\"";
    appendNumber(out_, x + width / 2);
    *out_ += "\" y=\"";
    appendNumber(out_, y + width / 2);
    *out_ += "\" width=\"";
    appendNumber(out_, w - width);
    *out_ += "\" height=\"";
    appendNumber(out_, h - width);
    *out_ += "\" fill=\"none\" stroke-width=\"";
    appendNumber(out_, width);
    *out_ += '"';
    appendColour(out_, "stroke", c);
    *out_ += "/>\n";
  }
  void polyline(const std::vector<double>& xy, double width, Rgba c, bool dashed) override {
    if (xy.size() < 4) return;
    *out_ += "<polyline fill=\"none\" points=\"";
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
      if (i) *out_ += ' ';
      appendNumber(out_, xy[i]);
      *out_ += ',';
      appendNumber(out_, xy[i + 1]);
    }
    *out_ += "\" stroke-width=\"";
    appendNumber(out_, width);
    *out_ += '"';
    appendColour(out_, "stroke", c);
    *out_ += dashed ? " stroke-dasharray=\"5 4\"/>\n" : " stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
  }
  void box(int x, int y, int w, int h, bool rising, Rgba c) override {
    const Glyph g = glyphOf(w, h);
    if (rising) {
      *out_ += "<path class=\"x\" d=\"M";
      appendNumber(out_, x + g.insetX);
      *out_ += ' ';
      appendNumber(out_, y + g.insetY);
      *out_ += 'L';
      appendNumber(out_, x + w - g.insetX);
      *out_ += ' ';
      appendNumber(out_, y + h - g.insetY);
      *out_ += 'M';
      appendNumber(out_, x + w - g.insetX);
      *out_ += ' ';
      appendNumber(out_, y + g.insetY);
      *out_ += 'L';
      appendNumber(out_, x + g.insetX);
      *out_ += ' ';
      appendNumber(out_, y + h - g.insetY);
      *out_ += "\" fill=\"none\" stroke-linecap=\"round\"";
    } else {
      *out_ += "<ellipse class=\"o\" cx=\"";
      appendNumber(out_, x + w / 2.0);
      *out_ += "\" cy=\"";
      appendNumber(out_, y + h / 2.0);
      *out_ += "\" rx=\"";
      appendNumber(out_, std::max(0.5, w / 2.0 - g.insetX));
      *out_ += "\" ry=\"";
      appendNumber(out_, std::max(0.5, h / 2.0 - g.insetY));
      *out_ += "\" fill=\"none\"";
    }
    *out_ += " stroke-width=\"";
    appendNumber(out_, g.width);
    *out_ += '"';
    appendColour(out_, "stroke", c);
    *out_ += "/>\n";
  }
  void text(double x, double y, const std::string& s, double size, bool bold, Rgba c, Align align) override {
    if (s.empty()) return;
    *out_ += "<text x=\"";
    appendNumber(out_, x);
    *out_ += "\" y=\"";
    appendNumber(out_, y);
    *out_ += "\" font-size=\"";
    appendNumber(out_, size);
    *out_ += '"';
    if (bold) *out_ += " font-weight=\"bold\"";
    if (align == ALIGN_RIGHT) *out_ += " text-anchor=\"end\"";
    else if (align == ALIGN_CENTRE) *out_ += " text-anchor=\"middle\"";
    appendColour(out_, "fill", c);
    *out_ += '>';
    appendEscaped(out_, s);
    *out_ += "</text>\n";
  }

 private:
  std::string* out_;
};

// ---- The drawing -------------------------------------------------------------------------

// Where a line of text of `font` that begins at y has its baseline.
double baselineOf(const PixelFont& f, double y) { return y + (f.lineHeight - (f.ascent + f.descent)) / 2 + f.ascent; }

void paintLayout(const ChartLayout& L, const PixelView& v, Painter* p) {
  const PixelColours& pc = pixelColours(v.theme);
  const PixelFont& f = v.font;
  const double fs = f.size;
  const int cw = f.charWidth, lh = f.lineHeight;
  const int ox = v.margin, oy = v.margin + v.titleGap, gx = v.margin + v.shiftX;
  const int bw = L.boxWidth, bh = L.boxHeight, size = std::min(bw, bh);
  const int px = gx + L.plotX, top = oy + L.plotY;
  const int W = L.slots * bw, H = L.rows * bh;
  const Rgba text = rgba(pc.text), frame = rgba(pc.gridMajor), xColour = rgba(pc.x), oColour = rgba(pc.o);
  const size_t lineChars = static_cast<size_t>(std::max(1, (v.width - 2 * v.margin) / std::max(1, cw)));

  p->rect(0, 0, v.width, v.height, rgba(pc.background));

  if (L.slots > 0 && L.rows > 0) {
    // The grid: a line at every box where boxes are wide enough to keep them apart.
    if (bw >= 5 && bh >= 5) {
      const Rgba grid = rgba(pc.grid);
      for (int i = 1; i < L.slots; i++) p->rect(px + i * bw, top, 1, H, grid);
      for (int r = 1; r < L.rows; r++) p->rect(px, top + r * bh, W, 1, grid);
    }
    p->outline(px - 1, top - 1, W + 2, H + 2, 1, frame);

    // The marks of signals, patterns, poles and traps, under their boxes.
    for (const LaidSignal& s : L.signals) {
      const int x = px + s.x * bw, y = top + s.row * bh;
      switch (s.kind) {
        case READ_BUY: p->rect(x, y, bw, bh, rgba(pc.buy, 0.28)); break;
        case READ_SELL: p->rect(x, y, bw, bh, rgba(pc.sell, 0.32)); break;
        case READ_POLE_HIGH:
        case READ_TRAP_BULL: p->outline(x, y, bw, bh, std::max(1.0, bw * 0.1), rgba(pc.sell)); break;
        default: p->outline(x, y, bw, bh, std::max(1.0, bw * 0.1), rgba(pc.buy)); break;
      }
    }

    // The trend lines: each run of cells one column and one level apart is one segment.
    std::vector<double> xy;
    const double trendWidth = std::max(1.5, size * 0.16);
    for (size_t i = 0; i < L.trend.size(); i++) {
      const LaidTrend& t = L.trend[i];
      xy.push_back(px + t.x * bw + bw / 2.0);
      xy.push_back(top + t.row * bh + bh / 2.0);
      const bool last = i + 1 == L.trend.size();
      const LaidTrend* n = last ? nullptr : &L.trend[i + 1];
      if (last || n->bullish != t.bullish || n->x != t.x + 1 || n->row != t.row + (t.bullish ? -1 : 1)) {
        if (xy.size() == 2) {  // a line in view for one column: a short stroke of its slope
          const double d = size * 0.5;
          xy = {xy[0] - d, xy[1] + (t.bullish ? d : -d), xy[0] + d, xy[1] + (t.bullish ? -d : d)};
        }
        p->polyline(xy, trendWidth, rgba(pc.trend), false);
        xy.clear();
      }
    }

    // Objectives at their levels, from the column where each is known.
    for (const LaidObjective& o : L.objectives) {
      if (o.row < 0) continue;
      const double y = top + o.row * bh + bh / 2.0;
      const double x0 = o.x >= 0 ? px + o.x * bw : px;
      if (o.state == OBJECTIVE_OPEN) {
        p->polyline({x0, y, static_cast<double>(px + W), y}, 1.5, rgba(pc.objective), true);
        // Its price at the right end, on the background so that boxes behind do not hide it.
        const std::string label = "objective " + drawableText(o.text);
        const double s = fs * 0.85, w = static_cast<double>(label.size()) * f.advance * s / fs;
        p->rect(px + W - 5 - w, y - 4 - f.digitHeight * s / fs - 2, w + 4, f.digitHeight * s / fs + 4,
                rgba(pc.background, 0.85));
        p->text(px + W - 3, y - 4, label, s, false, rgba(pc.objective), ALIGN_RIGHT);
      } else if (o.state == OBJECTIVE_MET && o.x >= 0) {
        // A met objective: a short line from its column, no more (cancelled ones are left out).
        const double x1 = std::min<double>(px + W, x0 + 3 * bw);
        p->polyline({x0, y, x1, y}, 1.5, rgba(pc.objective, 0.8), false);
      }
    }

    // The boxes, and the first box of each month as its code.
    const bool codes = bw >= PIXEL_MONTH_BOX && bh >= PIXEL_MONTH_BOX;
    size_t m = 0;
    std::vector<int> monthRows;
    for (const LaidColumn& c : L.columns) {
      monthRows.clear();
      while (m < L.months.size() && L.months[m].x < c.x) m++;
      for (size_t i = m; i < L.months.size() && L.months[i].x == c.x; i++) monthRows.push_back(L.months[i].row);
      if (c.low > c.high) continue;
      const int x = px + c.x * bw;
      for (pnf::Level k = c.high; k >= c.low; k--) {
        const int row = L.rowOfLevel(k);
        if (codes && std::find(monthRows.begin(), monthRows.end(), row) != monthRows.end()) continue;
        p->box(x, top + row * bh, bw, bh, c.rising, c.rising ? xColour : oColour);
      }
      if (codes) {
        const double s = size * 0.82;
        for (size_t i = m; i < L.months.size() && L.months[i].x == c.x; i++) {
          const double cy = top + L.months[i].row * bh + bh / 2.0;
          p->text(x + bw / 2.0, cy + f.digitHeight / 2 * s / fs, std::string(1, L.months[i].code), s, true,
                  c.rising ? xColour : oColour, ALIGN_CENTRE);
        }
      }
    }

    // The price axis on both sides, a tick at each labelled level.
    const double tick = std::max(2, cw / 2);
    for (const LaidLabel& l : L.labels) {
      const double cy = top + l.row * bh + bh / 2.0;
      const double y = cy + f.digitHeight / 2;  // the digits centred on the row
      const std::string label = drawableText(l.text);
      p->rect(px - 1 - tick, cy - 0.5, tick, 1, frame);
      p->text(px - 1 - tick - 2, y, label, fs, false, text, ALIGN_RIGHT);
      if (L.rightLabelX >= 0) {
        p->rect(px + W + 1, cy - 0.5, tick, 1, frame);
        p->text(px + W + 1 + tick + 2, y, label, fs, false, text, ALIGN_LEFT);
      }
    }
  }

  // Years under the columns where they begin.
  for (const LaidYear& y : L.years) {
    char buf[16];
    snprintf(buf, sizeof buf, "%04d", y.year);
    const int digits = std::clamp(y.digits, 1, 4);
    p->text(px + y.x * bw, baselineOf(f, oy + L.yearsY + y.line * lh), buf + (4 - digits), fs, false, text,
            ALIGN_LEFT);
  }

  if (L.titleY >= 0) {
    const std::string title = drawableText(L.title, lineChars);
    p->text(ox, baselineOf(f, v.margin + L.titleY), title, fs, true, text, ALIGN_LEFT);
    const size_t used = charCount(title);
    if (!L.omitted.empty() && used + 2 + L.omitted.size() <= lineChars)
      p->text(v.width - v.margin, baselineOf(f, v.margin + L.titleY), drawableText(L.omitted), fs, false, frame,
              ALIGN_RIGHT);
  } else if (!L.omitted.empty()) {
    p->text(ox, baselineOf(f, oy + std::max(0, L.omittedY)), drawableText(L.omitted, lineChars), fs, false, frame,
            ALIGN_LEFT);
  }
  if (L.statusY >= 0) {
    for (size_t i = 0; i < L.statusLines.size(); i++)
      p->text(ox, baselineOf(f, oy + L.statusY + static_cast<int>(i) * lh), drawableText(L.statusLines[i], lineChars),
              fs, false, text, ALIGN_LEFT);
  }
}

cairo_status_t appendStream(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void putBe32(std::string* out, uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out->append(b, 4);
}

void putChunk(std::string* out, const char* type, const std::string& data) {
  putBe32(out, static_cast<uint32_t>(data.size()));
  const size_t at = out->size();
  out->append(type, 4);
  out->append(data);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out->data() + at), static_cast<uInt>(data.size() + 4));
  putBe32(out, static_cast<uint32_t>(crc));
}

}  // namespace

// ---- The interface -----------------------------------------------------------------------

void pixelsRelease() {
  cairo_debug_reset_static_data();
  FcFini();
}

const PixelColours& pixelColours(PixelTheme theme) { return theme == THEME_DARK ? kDark : kLight; }

PixelFont pixelFont(double size) {
  PixelFont f;
  f.size = size;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, "0", &te);
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS && te.x_advance > 0) {
    f.advance = te.x_advance;
    f.ascent = fe.ascent;
    f.descent = fe.descent;
    f.digitHeight = -te.y_bearing;
  } else {
    f.advance = size * 0.6;
    f.ascent = size * 0.76;
    f.descent = size * 0.24;
    f.digitHeight = size * 0.73;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  f.charWidth = static_cast<int>(std::ceil(f.advance - 1e-9));
  f.lineHeight = static_cast<int>(std::ceil(std::max(f.ascent + f.descent, size * 1.2)));
  return f;
}

void pixelViewport(const PixelView& picture, int boxWidth, int boxHeight, LayoutView* view) {
  view->width = std::max(1, picture.width - 2 * picture.margin);
  view->height = picture.height <= 0 ? 0 : std::max(1, picture.height - 2 * picture.margin - picture.titleGap);
  view->boxWidth = std::max(1, boxWidth);
  view->boxHeight = std::max(1, boxHeight);
  view->charWidth = picture.font.charWidth;
  view->lineHeight = picture.font.lineHeight;
}

struct PixelFrameCache {
  FontFaces faces;
  PixelTheme spriteTheme = THEME_LIGHT;
  Sprite sprites[2];  // X, O
};

PixelRenderer::PixelRenderer() : cache(new PixelFrameCache) {}
PixelRenderer::~PixelRenderer() = default;

bool renderFrame(PixelRenderer* renderer, const ChartLayout& layout, const PixelView& picture, uint8_t* frame,
                 size_t stride) {
  const int w = picture.width, h = picture.height;
  if (w <= 0 || h <= 0 || stride < static_cast<size_t>(w) * 4 || stride % 4) return false;
  PixelFrameCache& c = *renderer->cache;
  const int bw = std::max(1, layout.boxWidth), bh = std::max(1, layout.boxHeight);
  if (c.sprites[0].w != bw || c.sprites[0].h != bh || c.spriteTheme != picture.theme) {
    const PixelColours& pc = pixelColours(picture.theme);
    makeSprite(bw, bh, true, rgba(pc.x), &c.sprites[0]);
    makeSprite(bw, bh, false, rgba(pc.o), &c.sprites[1]);
    c.spriteTheme = picture.theme;
  }
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(frame, CAIRO_FORMAT_ARGB32, w, h, static_cast<int>(stride));
  cairo_t* cr = cairo_create(s);
  {
    CairoPainter painter(cr, s, &c.faces, picture.font, c.sprites);
    paintLayout(layout, picture, &painter);
    painter.finish();
  }
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  if (!ok) return false;
  // cairo's pixels are 32-bit words 0xAARRGGBB: as bytes R, G, B, A.
  for (int y = 0; y < h; y++) {
    uint8_t* row = frame + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; x++) {
      uint32_t v;
      memcpy(&v, row + 4 * x, 4);
      const uint8_t px[4] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
                             static_cast<uint8_t>(v >> 24)};
      memcpy(row + 4 * x, px, 4);
    }
  }
  return true;
}

std::string encodePng(const uint8_t* rgba, int width, int height, size_t stride) {
  // Each row filtered by "up" (its bytes less the row above's) and deflated as it is made, at
  // zlib's fastest level: a chart's rows repeat the one above them box after box, so most
  // filtered rows are zeros (and found to be at once). Nothing the size of the picture is
  // allocated besides the compressed bytes.
  const size_t rowBytes = static_cast<size_t>(width) * 3 + 1, pixelBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> line(rowBytes);
  std::vector<uint8_t> chunk(size_t{1} << 16);
  std::string idat;
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  for (int y = 0; y < height; y++) {
    uint8_t* out = line.data();
    const uint8_t* row = rgba + static_cast<size_t>(y) * stride;
    const uint8_t* up = y ? row - stride : nullptr;
    *out++ = 2;
    if (up && memcmp(row, up, pixelBytes) == 0) {
      memset(out, 0, rowBytes - 1);
    } else if (up) {
      for (int x = 0; x < width; x++, out += 3, row += 4, up += 4) {
        out[0] = static_cast<uint8_t>(row[0] - up[0]);
        out[1] = static_cast<uint8_t>(row[1] - up[1]);
        out[2] = static_cast<uint8_t>(row[2] - up[2]);
      }
    } else {
      for (int x = 0; x < width; x++, out += 3, row += 4) memcpy(out, row, 3);
    }
    z.next_in = line.data();
    z.avail_in = static_cast<uInt>(rowBytes);
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      rc = deflate(&z, flush);
      idat.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END && rc != Z_STREAM_ERROR));
  }
  deflateEnd(&z);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  putBe32(&ihdr, static_cast<uint32_t>(width));
  putBe32(&ihdr, static_cast<uint32_t>(height));
  ihdr += '\x08';  // 8 bits a channel
  ihdr += '\x02';  // RGB
  ihdr.append(3, '\0');  // deflate, adaptive filters, no interlace
  putChunk(&png, "IHDR", ihdr);
  putChunk(&png, "IDAT", idat);
  putChunk(&png, "IEND", "");
  return png;
}

bool renderPicture(const ChartLayout& layout, const PixelView& picture, PictureKind kind, std::string* bytes,
                   std::string* error) {
  const int w = picture.width, h = picture.height;
  if (kind == PICTURE_SVG) {
    std::string& out = *bytes;
    out.clear();
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    out += std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " +
           std::to_string(h) + "\" font-family=\"" + kSvgFontFamily + "\">\n";
    out += "<title>";
    appendEscaped(&out, drawableText(layout.title));
    out += "</title>\n";
    SvgPainter painter(&out);
    paintLayout(layout, picture, &painter);
    out += "</svg>\n";
    return true;
  }
  if (kind == PICTURE_PDF) {
    std::string out;
    cairo_surface_t* s = cairo_pdf_surface_create_for_stream(appendStream, &out, w, h);
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, drawableText(layout.title).c_str());
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "boxfolio plot");
    cairo_t* cr = cairo_create(s);
    {
      FontFaces faces;
      CairoPainter painter(cr, nullptr, &faces, picture.font, nullptr);
      paintLayout(layout, picture, &painter);
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(s);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(s);
    cairo_surface_destroy(s);
    if (status != CAIRO_STATUS_SUCCESS) {
      *error = cairo_status_to_string(status);
      return false;
    }
    *bytes = std::move(out);
    return true;
  }
  const size_t stride = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> pixels(stride * static_cast<size_t>(h));
  PixelRenderer renderer;
  if (!renderFrame(&renderer, layout, picture, pixels.data(), stride)) {
    *error = "cairo could not draw the picture";
    return false;
  }
  *bytes = encodePng(pixels.data(), w, h, stride);
  return true;
}
