// The key decoder of the terminal backend.
//
// Bytes in plain state: printable characters are themselves; UTF-8 characters become the
// code page 437 byte of their glyph (dropped when there is none); Backspace (0x7F or 0x08)
// is 0x08; Enter (0x0D) and Ctrl+J (0x0A) are 0x0D; Ctrl+C is Ctrl+Break; Ctrl+Z suspends;
// other control bytes are themselves. ESC starts a sequence; an ESC alone for
// KEY_ESC_TIMEOUT_MS is the Esc key. ESC before a letter or digit is Alt with that key
// (the PC's extended Alt codes). Modifiers on the cursor and function keys are ignored.
// Mouse reports in SGR form (CSI < b ; x ; y M or m, sent only to a program that switched
// them on) are mouse events.
#include "platform/terminal/term_keys.h"

#include <cstring>

#include "platform/terminal/term_text.h"

enum DecoderState {
  S_GROUND = 0,
  S_ESC,        // ESC seen
  S_CSI,        // ESC [ and parameters
  S_CSI_LINUX,  // ESC [ [ (the Linux console's F1-F5)
  S_SS3,        // ESC O
  S_STRING,     // ESC P, ESC ], ESC _, ESC ^, ESC X: a terminal string up to ST or BEL
  S_STRING_ESC, // ESC inside a terminal string
};

// A terminal string split across reads may take longer to arrive than a key sequence.
constexpr int STRING_TIMEOUT_MS = 500;

void keyDecoderInit(KeyDecoder* d) {
  memset(d, 0, sizeof *d);
  d->state = S_GROUND;
}

namespace {

struct Sink {
  TermEvent* out;
  int cap, count;
};

void emit(Sink* s, TermEventKind kind, Key key) {
  if (s->count >= s->cap) return;
  TermEvent& e = s->out[s->count++];
  e.kind = kind;
  e.key = key;
  e.len = 0;
}

void emitKey(Sink* s, Key key) { emit(s, TERM_KEY, key); }

void emitMouse(Sink* s, int button, int col, int row, bool press) {
  if (s->count >= s->cap) return;
  TermEvent& e = s->out[s->count++];
  e.kind = TERM_MOUSE;
  e.key = Key{0, {0, 0}};
  e.mouse = TermMouse{button, col, row, press};
  e.len = 0;
}

void emitReply(Sink* s, const KeyDecoder* d) {
  if (s->count >= s->cap) return;
  TermEvent& e = s->out[s->count++];
  e.kind = TERM_REPLY;
  e.key = Key{0, {0, 0}};
  e.len = d->seqLen < TERM_REPLY_MAX ? d->seqLen : TERM_REPLY_MAX;
  memcpy(e.text, d->seq, static_cast<size_t>(e.len));
}

// The PC's extended codes for Alt with a letter or digit (0 when there is none).
uint8_t altScan(uint32_t ch) {
  static const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (ch >= 'a' && ch <= 'z') return letters[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return letters[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(120 + (ch - '1'));
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return 0;
}

void emitAlt(Sink* s, uint32_t ch) {
  uint8_t scan = altScan(ch);
  if (scan != 0) emitKey(s, extendedKey(scan));
}

void append(KeyDecoder* d, uint8_t b) {
  if (d->seqLen < KEY_SEQ_MAX) d->seq[d->seqLen++] = b;
  else d->seqOverflow = true;
}

void startSeq(KeyDecoder* d, int state) {
  d->state = state;
  d->seqLen = 0;
  d->seqOverflow = false;
  append(d, 0x1B);
}

void endSeq(KeyDecoder* d) {
  d->state = S_GROUND;
  d->seqLen = 0;
  d->seqOverflow = false;
}

// A parsed CSI: "ESC [" marker? params intermediates final.
struct Csi {
  char marker;        // '<' '=' '>' '?' or 0
  int params[8];      // main values (a sub-parameter after ':' is kept apart)
  int subs[8];        // first sub-parameter of each, -1 when none
  int count;
  bool intermediate;  // an intermediate byte was present
  char final;
};

void parseCsi(const KeyDecoder* d, Csi* csi) {
  memset(csi, 0, sizeof *csi);
  for (int i = 0; i < 8; i++) csi->subs[i] = -1;
  int i = 2;
  if (i < d->seqLen - 1 && d->seq[i] >= '<' && d->seq[i] <= '?') csi->marker = static_cast<char>(d->seq[i++]);
  int n = 0, value = 0, sub = -1;
  bool inSub = false, any = false;
  for (; i < d->seqLen - 1; i++) {
    uint8_t b = d->seq[i];
    if (b >= '0' && b <= '9') {
      any = true;
      if (inSub) {
        if (sub < 0) sub = 0;
        if (sub < 1000000) sub = sub * 10 + (b - '0');
      } else if (value < 1000000) {
        value = value * 10 + (b - '0');
      }
    } else if (b == ':') {
      if (inSub) continue;  // only the first sub-parameter is kept
      inSub = true;
      any = true;
    } else if (b == ';') {
      if (n < 8) {
        csi->params[n] = value;
        csi->subs[n] = sub;
        n++;
      }
      value = 0;
      sub = -1;
      inSub = false;
      any = true;
    } else if (b >= 0x20 && b <= 0x2F) {
      csi->intermediate = true;
    }
  }
  if (any && n < 8) {
    csi->params[n] = value;
    csi->subs[n] = sub;
    n++;
  }
  csi->count = n;
  csi->final = static_cast<char>(d->seq[d->seqLen - 1]);
}

// Keys of the form ESC [ number ~ (also the rxvt finals $ ^ @).
void tildeKey(Sink* s, int number) {
  uint8_t scan = 0;
  switch (number) {
    case 1: case 7: scan = SCAN_HOME; break;
    case 2: scan = SCAN_INSERT; break;
    case 3: scan = SCAN_DELETE; break;
    case 4: case 8: scan = SCAN_END; break;
    case 5: scan = SCAN_PGUP; break;
    case 6: scan = SCAN_PGDN; break;
    case 11: scan = SCAN_F1; break;
    case 12: scan = SCAN_F2; break;
    case 13: scan = SCAN_F3; break;
    case 14: scan = SCAN_F4; break;
    case 15: scan = SCAN_F5; break;
    case 17: scan = SCAN_F6; break;
    case 18: scan = SCAN_F7; break;
    case 19: scan = SCAN_F8; break;
    case 20: scan = SCAN_F9; break;
    case 21: scan = SCAN_F10; break;
    case 23: scan = SCAN_F11; break;
    case 24: scan = SCAN_F12; break;
    default: break;
  }
  if (scan != 0) emitKey(s, extendedKey(scan));
}

// A key with a Unicode code and modifiers: kitty's keyboard protocol (CSI code;mods u) and
// xterm's modifyOtherKeys (CSI 27;mods;code ~).
void unicodeKey(Sink* s, int code, int mods, int eventType) {
  if (eventType == 3) return;  // a release
  int m = mods > 0 ? (mods - 1) & 0x3F : 0;
  bool shift = (m & 1) != 0, alt = (m & 2) != 0, ctrl = (m & 4) != 0;
  switch (code) {
    case 27: emitKey(s, ordinaryKey(KEY_ESC)); return;
    case 13: case 57414: emitKey(s, ordinaryKey(KEY_ENTER)); return;
    case 9: emitKey(s, shift ? extendedKey(15) : ordinaryKey(0x09)); return;
    case 127: case 8: emitKey(s, ordinaryKey(KEY_BACKSPACE)); return;
    case 57362: emit(s, TERM_BREAK, Key{0, {0, 0}}); return;  // Pause (Ctrl+Break)
    case 57417: emitKey(s, extendedKey(SCAN_LEFT)); return;
    case 57418: emitKey(s, extendedKey(SCAN_RIGHT)); return;
    case 57419: emitKey(s, extendedKey(SCAN_UP)); return;
    case 57420: emitKey(s, extendedKey(SCAN_DOWN)); return;
    case 57421: emitKey(s, extendedKey(SCAN_PGUP)); return;
    case 57422: emitKey(s, extendedKey(SCAN_PGDN)); return;
    case 57423: emitKey(s, extendedKey(SCAN_HOME)); return;
    case 57424: emitKey(s, extendedKey(SCAN_END)); return;
    case 57425: emitKey(s, extendedKey(SCAN_INSERT)); return;
    case 57426: emitKey(s, extendedKey(SCAN_DELETE)); return;
    default: break;
  }
  if (code >= 57399 && code <= 57408) code = '0' + (code - 57399);  // keypad digits
  else if (code >= 57409 && code <= 57415) code = "./*-+\r="[code - 57409];  // keypad . / * - + Enter =
  if (ctrl) {
    int base = code;
    if (base >= 'A' && base <= 'Z') base += 'a' - 'A';
    if (base == 'c') { emit(s, TERM_BREAK, Key{0, {0, 0}}); return; }
    if (base == 'z') { emit(s, TERM_SUSPEND, Key{0, {0, 0}}); return; }
    if ((base >= 'a' && base <= 'z') || (base >= '[' && base <= '_'))
      emitKey(s, ordinaryKey(static_cast<uint8_t>(base & 0x1F)));
    return;
  }
  if (alt) {
    emitAlt(s, static_cast<uint32_t>(code));
    return;
  }
  if (shift && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  int byte = cp437FromUnicode(static_cast<uint32_t>(code));
  if (byte >= 0) emitKey(s, ordinaryKey(static_cast<uint8_t>(byte)));
}

// The finals CSI and SS3 share: the cursor keys (lower case: rxvt's Shift and Ctrl
// forms), Home, End and F1-F4. 0 for any other final.
uint8_t cursorScan(uint8_t final) {
  switch (final) {
    case 'A': case 'a': return SCAN_UP;
    case 'B': case 'b': return SCAN_DOWN;
    case 'C': case 'c': return SCAN_RIGHT;
    case 'D': case 'd': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case 'P': return SCAN_F1;
    case 'Q': return SCAN_F2;
    case 'R': return SCAN_F3;
    case 'S': return SCAN_F4;
    default: return 0;
  }
}

void finishCsi(KeyDecoder* d, Sink* s) {
  if (d->seqOverflow) return;  // too long to be a key: swallowed
  Csi csi;
  parseCsi(d, &csi);
  int p0 = csi.count > 0 ? csi.params[0] : 0;
  if (csi.marker == '?' && (csi.final == 'c' || csi.final == 'u' || csi.final == 'y' || csi.final == 'S')) {
    emitReply(s, d);
    return;
  }
  if (csi.marker == 0 && csi.final == 't') {
    emitReply(s, d);
    return;
  }
  if (csi.marker == '<' && (csi.final == 'M' || csi.final == 'm') && csi.count >= 3) {
    emitMouse(s, csi.params[0], csi.params[1], csi.params[2], csi.final == 'M');
    return;
  }
  if (csi.marker != 0) return;
  if (uint8_t scan = cursorScan(static_cast<uint8_t>(csi.final))) {
    emitKey(s, extendedKey(scan));
    return;
  }
  switch (csi.final) {
    case 'Z': emitKey(s, extendedKey(15)); return;  // Shift+Tab
    case 'I':
      if (csi.count == 0) emit(s, TERM_FOCUS_IN, Key{0, {0, 0}});
      return;
    case 'u':
      if (csi.count >= 1) unicodeKey(s, p0, csi.count > 1 ? csi.params[1] : 1, csi.count > 1 ? csi.subs[1] : -1);
      return;
    case '~': case '$': case '^': case '@':
      if (csi.final == '~' && p0 == 27 && csi.count >= 3) {
        unicodeKey(s, csi.params[2], csi.params[1], -1);
        return;
      }
      if (csi.final == '~' && csi.intermediate) return;
      tildeKey(s, p0);
      return;
    default: return;
  }
}

void finishSs3(KeyDecoder* d, Sink* s) {
  if (d->seqOverflow) return;
  uint8_t f = d->seq[d->seqLen - 1];
  if (uint8_t scan = cursorScan(f)) {
    emitKey(s, extendedKey(scan));
    return;
  }
  switch (f) {
    case 'M': emitKey(s, ordinaryKey(KEY_ENTER)); return;
    case 'X': emitKey(s, ordinaryKey('=')); return;
    default: break;
  }
  // The keypad in application mode: ESC O j..y are * + , - . / 0-9.
  if (f >= 'j' && f <= 'y') emitKey(s, ordinaryKey(static_cast<uint8_t>("*+,-./0123456789"[f - 'j'])));
}

// Ends whatever is pending because nothing more came in time.
void timeOut(KeyDecoder* d, Sink* s) {
  switch (d->state) {
    case S_ESC: emitKey(s, ordinaryKey(KEY_ESC)); break;
    case S_SS3:
      if (d->seqLen == 2) emitAlt(s, 'O');  // Alt+Shift+O, not a sequence
      break;
    default: break;  // a cut-off sequence is dropped
  }
  endSeq(d);
  d->utf8Left = 0;
}

int timeoutFor(const KeyDecoder* d) {
  return d->state == S_STRING || d->state == S_STRING_ESC ? STRING_TIMEOUT_MS : KEY_ESC_TIMEOUT_MS;
}

bool pending(const KeyDecoder* d) { return d->state != S_GROUND || d->utf8Left > 0; }

void ground(KeyDecoder* d, Sink* s, uint8_t b) {
  if (d->utf8Left > 0) {
    if ((b & 0xC0) == 0x80) {
      d->utf8Code = (d->utf8Code << 6) | (b & 0x3Fu);
      if (--d->utf8Left == 0) {
        int byte = cp437FromUnicode(d->utf8Code);
        if (byte >= 0) emitKey(s, ordinaryKey(static_cast<uint8_t>(byte)));
      }
      return;
    }
    d->utf8Left = 0;  // a broken character is dropped; this byte starts afresh
  }
  if (b >= 0x80) {
    if (b >= 0xC2 && b <= 0xDF) { d->utf8Code = b & 0x1Fu; d->utf8Left = 1; }
    else if (b >= 0xE0 && b <= 0xEF) { d->utf8Code = b & 0x0Fu; d->utf8Left = 2; }
    else if (b >= 0xF0 && b <= 0xF4) { d->utf8Code = b & 0x07u; d->utf8Left = 3; }
    return;  // stray continuation bytes and invalid leads are dropped
  }
  switch (b) {
    case 0x1B: startSeq(d, S_ESC); return;
    case 0x03: emit(s, TERM_BREAK, Key{0, {0, 0}}); return;
    case 0x1A: emit(s, TERM_SUSPEND, Key{0, {0, 0}}); return;
    case 0x7F: case 0x08: emitKey(s, ordinaryKey(KEY_BACKSPACE)); return;
    case 0x0D: case 0x0A: emitKey(s, ordinaryKey(KEY_ENTER)); return;
    case 0x00: emitKey(s, extendedKey(3)); return;  // Ctrl+@, as the PC gives it
    default: emitKey(s, ordinaryKey(b)); return;
  }
}

void step(KeyDecoder* d, Sink* s, uint8_t b) {
  switch (d->state) {
    case S_GROUND: ground(d, s, b); return;
    case S_ESC:
      if (b == '[') { d->state = S_CSI; append(d, b); return; }
      if (b == 'O') { d->state = S_SS3; append(d, b); return; }
      if (d->acceptStrings && (b == 'P' || b == ']' || b == '_' || b == '^' || b == 'X')) {
        d->state = S_STRING;
        append(d, b);
        return;
      }
      if (b == 0x1B) {  // Esc, then a new ESC
        emitKey(s, ordinaryKey(KEY_ESC));
        startSeq(d, S_ESC);
        return;
      }
      if (b < 0x20 || b >= 0x80) {  // Esc, then a control key or a character
        emitKey(s, ordinaryKey(KEY_ESC));
        endSeq(d);
        ground(d, s, b);
        return;
      }
      endSeq(d);
      emitAlt(s, b);
      return;
    case S_CSI:
      if (b == 0x1B) { startSeq(d, S_ESC); return; }  // the cut-off sequence is dropped
      if (b < 0x20 || b >= 0x80) { endSeq(d); ground(d, s, b); return; }
      append(d, b);
      if (b == '[' && d->seqLen == 3) { d->state = S_CSI_LINUX; return; }
      if (b == '$' && !(d->seqLen > 3 && d->seq[2] == '?')) { finishCsi(d, s); endSeq(d); return; }  // rxvt
      if (b >= 0x40 && b <= 0x7E) { finishCsi(d, s); endSeq(d); }
      return;
    case S_CSI_LINUX:
      if (b == 0x1B) { startSeq(d, S_ESC); return; }
      if (b < 0x20 || b >= 0x80) { endSeq(d); ground(d, s, b); return; }
      if (b >= 'A' && b <= 'E') emitKey(s, extendedKey(static_cast<uint8_t>(SCAN_F1 + (b - 'A'))));
      endSeq(d);
      return;
    case S_SS3:
      if (b == 0x1B) { startSeq(d, S_ESC); return; }
      if (b < 0x20 || b >= 0x80) { endSeq(d); ground(d, s, b); return; }
      append(d, b);
      if ((b >= '0' && b <= '9') || b == ';') return;  // an old modifier form: ESC O 5 A
      finishSs3(d, s);
      endSeq(d);
      return;
    case S_STRING:
      if (b == 0x07) { append(d, b); if (!d->seqOverflow) emitReply(s, d); endSeq(d); return; }
      if (b == 0x1B) { d->state = S_STRING_ESC; return; }
      if (b == 0x18 || b == 0x1A) { endSeq(d); return; }  // CAN, SUB: the string is cancelled
      append(d, b);
      return;
    case S_STRING_ESC:
      if (b == '\\') {
        append(d, 0x1B);
        append(d, b);
        if (!d->seqOverflow) emitReply(s, d);
        endSeq(d);
        return;
      }
      // Any other ESC ends the string and starts a new sequence.
      startSeq(d, S_ESC);
      step(d, s, b);
      return;
    default: endSeq(d); return;
  }
}

}  // namespace

int keyDecode(KeyDecoder* d, const uint8_t* bytes, int n, int64_t nowMs, TermEvent* out, int cap) {
  Sink s{out, cap, 0};
  if (pending(d) && nowMs - d->lastByteMs >= timeoutFor(d)) timeOut(d, &s);
  for (int i = 0; i < n; i++) step(d, &s, bytes[i]);
  if (n > 0) d->lastByteMs = nowMs;
  return s.count;
}

int keyDecodeIdle(KeyDecoder* d, int64_t nowMs, TermEvent* out, int cap) {
  Sink s{out, cap, 0};
  if (pending(d) && nowMs - d->lastByteMs >= timeoutFor(d)) timeOut(d, &s);
  return s.count;
}

int keyDecodeWaitMs(const KeyDecoder* d, int64_t nowMs) {
  if (!pending(d)) return -1;
  int64_t left = d->lastByteMs + timeoutFor(d) - nowMs;
  return left < 0 ? 0 : static_cast<int>(left);
}
