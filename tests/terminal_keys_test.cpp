// The key decoder: what each terminal sends becomes the PC's key, whole or split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/term_keys.h"

namespace {

// Events as a short text: "E72" an extended key, "C1B" an ordinary character (hex),
// "BRK" Ctrl+Break, "SUS" suspend, "R" a terminal reply, "FOC" the focus back, "M0,12,5P"
// a mouse report (button, column, row, press or release); separated by blanks.
std::string describe(const TermEvent* e, int n) {
  std::string s;
  char buf[16];
  for (int i = 0; i < n; i++) {
    if (!s.empty()) s += ' ';
    switch (e[i].kind) {
      case TERM_KEY:
        if (e[i].key.len == 2) snprintf(buf, sizeof buf, "E%d", e[i].key.c[1]);
        else snprintf(buf, sizeof buf, "C%02X", e[i].key.c[0]);
        s += buf;
        break;
      case TERM_BREAK: s += "BRK"; break;
      case TERM_SUSPEND: s += "SUS"; break;
      case TERM_REPLY: s += "R"; break;
      case TERM_FOCUS_IN: s += "FOC"; break;
      case TERM_MOUSE:
        snprintf(buf, sizeof buf, "M%d,%d,%d%c", e[i].mouse.button, e[i].mouse.col, e[i].mouse.row,
                 e[i].mouse.press ? 'P' : 'R');
        s += buf;
        break;
      case TERM_RESIZE: s += "RSZ"; break;
    }
  }
  return s;
}

// Feeds the bytes in the given pieces, all at time 0, then lets time pass so a pending
// lone ESC is decided.
std::string decodePieces(const std::string& bytes, const std::vector<size_t>& cuts, bool strings = false) {
  KeyDecoder d;
  keyDecoderInit(&d);
  d.acceptStrings = strings;
  std::vector<TermEvent> ev(bytes.size() + 8);
  std::string all;
  size_t at = 0;
  auto add = [&](int n) {
    std::string part = describe(ev.data(), n);
    if (part.empty()) return;
    if (!all.empty()) all += ' ';
    all += part;
  };
  std::vector<size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (size_t end : ends) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    int n = keyDecode(&d, p, static_cast<int>(end - at), 0, ev.data(), static_cast<int>(ev.size()));
    EXPECT_LE(n, static_cast<int>(end - at) + 1);
    add(n);
    at = end;
  }
  add(keyDecodeIdle(&d, 1000, ev.data(), static_cast<int>(ev.size())));
  return all;
}

std::string decode(const std::string& bytes, bool strings = false) { return decodePieces(bytes, {}, strings); }

struct Case {
  const char* what;
  std::string bytes;
  const char* expect;
};

const std::string E = "\x1b";

// Every key of every terminal family named in the backend's notes.
const Case kCases[] = {
    // xterm, VTE (GNOME Terminal), foot, WezTerm, Konsole, alacritty: normal cursor mode
    {"up", E + "[A", "E72"},
    {"down", E + "[B", "E80"},
    {"right", E + "[C", "E77"},
    {"left", E + "[D", "E75"},
    {"home", E + "[H", "E71"},
    {"end", E + "[F", "E79"},
    // application cursor mode (also tmux and screen when the program asks)
    {"up ss3", E + "OA", "E72"},
    {"down ss3", E + "OB", "E80"},
    {"right ss3", E + "OC", "E77"},
    {"left ss3", E + "OD", "E75"},
    {"home ss3", E + "OH", "E71"},
    {"end ss3", E + "OF", "E79"},
    // the editing keys, and Home/End as tmux, screen and the Linux console send them
    {"insert", E + "[2~", "E82"},
    {"delete", E + "[3~", "E83"},
    {"pgup", E + "[5~", "E73"},
    {"pgdn", E + "[6~", "E81"},
    {"home vt", E + "[1~", "E71"},
    {"end vt", E + "[4~", "E79"},
    // rxvt
    {"home rxvt", E + "[7~", "E71"},
    {"end rxvt", E + "[8~", "E79"},
    {"shift insert rxvt", E + "[2$", "E82"},
    {"ctrl home rxvt", E + "[7^", "E71"},
    {"ctrl shift end rxvt", E + "[8@", "E79"},
    {"ctrl up rxvt", E + "Oa", "E72"},
    {"shift left rxvt", E + "[d", "E75"},
    {"f1 rxvt", E + "[11~", "E59"},
    {"f2 rxvt", E + "[12~", "E60"},
    {"f3 rxvt", E + "[13~", "E61"},
    {"f4 rxvt", E + "[14~", "E62"},
    // function keys, xterm style
    {"f1", E + "OP", "E59"},
    {"f2", E + "OQ", "E60"},
    {"f3", E + "OR", "E61"},
    {"f4", E + "OS", "E62"},
    {"f5", E + "[15~", "E63"},
    {"f6", E + "[17~", "E64"},
    {"f7", E + "[18~", "E65"},
    {"f8", E + "[19~", "E66"},
    {"f9", E + "[20~", "E67"},
    {"f10", E + "[21~", "E68"},
    {"f11", E + "[23~", "E133"},
    {"f12", E + "[24~", "E134"},
    // the Linux console's F1-F5
    {"f1 linux", E + "[[A", "E59"},
    {"f2 linux", E + "[[B", "E60"},
    {"f3 linux", E + "[[C", "E61"},
    {"f4 linux", E + "[[D", "E62"},
    {"f5 linux", E + "[[E", "E63"},
    // with modifiers: the same keys
    {"ctrl up", E + "[1;5A", "E72"},
    {"shift right", E + "[1;2C", "E77"},
    {"ctrl f1", E + "[1;5P", "E59"},
    {"shift f5", E + "[15;2~", "E63"},
    {"old modifier form", E + "O5A", "E72"},
    {"shift tab", E + "[Z", "E15"},
    // mouse reports in SGR form, for programs that switch them on
    {"mouse press", E + "[<0;12;5M", "M0,12,5P"},
    {"mouse release", E + "[<0;12;5m", "M0,12,5R"},
    {"wheel up far out", E + "[<64;300;120M", "M64,300,120P"},
    {"shift wheel down", E + "[<69;1;1M", "M69,1,1P"},
    {"mouse report cut short", E + "[<0;12M", ""},
    // the keypad in application mode
    {"keypad enter", E + "OM", "C0D"},
    {"keypad 7", E + "Ow", "C37"},
    {"keypad minus", E + "Om", "C2D"},
    // kitty's keyboard protocol (disambiguate)
    {"kitty esc", E + "[27u", "C1B"},
    {"kitty ctrl c", E + "[99;5u", "BRK"},
    {"kitty pause", E + "[57362u", "BRK"},
    {"kitty ctrl z", E + "[122;5u", "SUS"},
    {"kitty ctrl a", E + "[97;5u", "C01"},
    {"kitty alt x", E + "[120;3u", "E45"},
    {"kitty enter", E + "[13u", "C0D"},
    {"kitty backspace", E + "[127u", "C08"},
    {"kitty shift a", E + "[97;2u", "C41"},
    {"kitty release ignored", E + "[97;1:3u", ""},
    {"kitty repeat taken", E + "[27;1:2u", "C1B"},
    {"kitty f1", E + "[P", "E59"},
    {"kitty f3", E + "[13~", "E61"},
    {"kitty keypad up", E + "[57419u", "E72"},
    {"modifyOtherKeys ctrl c", E + "[27;5;99~", "BRK"},
    // single bytes
    {"backspace del", "\x7f", "C08"},
    {"backspace bs", "\x08", "C08"},
    {"enter", "\r", "C0D"},
    {"ctrl j", "\n", "C0D"},
    {"ctrl c", "\x03", "BRK"},
    {"ctrl z", "\x1a", "SUS"},
    {"tab", "\t", "C09"},
    {"ctrl a", "\x01", "C01"},
    {"ctrl at", std::string(1, '\0'), "E3"},
    {"letters", "aZ5/", "C61 C5A C35 C2F"},
    // typed UTF-8: the code page 437 byte of the glyph, or nothing
    {"e acute", "\xc3\xa9", "C82"},
    {"pound", "\xc2\xa3", "C9C"},
    {"box corner", "\xe2\x94\x8c", "CDA"},
    {"euro has no glyph", "\xe2\x82\xac", ""},
    {"heart is not a control key", "\xe2\x99\xa5", ""},
    {"emoji", "\xf0\x9f\x98\x80" "a", "C61"},
    {"stray continuation", "\x80" "a", "C61"},
    {"broken character", "\xc3" "a", "C61"},
    // Esc, alone and before other keys
    {"lone esc", E, "C1B"},
    {"esc esc", E + E, "C1B C1B"},
    {"esc then ctrl c", E + "\x03", "C1B BRK"},
    {"esc then enter", E + "\r", "C1B C0D"},
    {"alt a", E + "a", "E30"},
    {"alt 1", E + "1", "E120"},
    {"alt punctuation swallowed", E + ",", ""},
    {"alt shift o alone", E + "O", "E24"},
    // unknown sequences are swallowed whole, never typed
    {"unknown tilde", E + "[99~", ""},
    // focus reports: the focus back is an event, its loss nothing
    {"focus in", E + "[I", "FOC"},
    {"focus out", E + "[O", ""},
    {"focus in between keys", "a" + E + "[Ib", "C61 FOC C62"},
    {"unknown final", E + "[1;2;3z", ""},
    {"bracketed paste marker", E + "[200~x", "C78"},
    {"private unknown", E + "[>1;2m", ""},
    {"unknown ss3", E + "Oz", ""},
    {"cut off csi then key", E + "[1" + E + "[A", "E72"},
    {"control inside csi", E + "[1\x03", "BRK"},
    {"linux unknown", E + "[[Z", ""},
    {"very long sequence", E + "[" + std::string(200, '1') + "~x", "C78"},
    {"osc ignored without strings", E + "]", ""},
    // answers of the terminal are replies, never keys
    {"device attributes", E + "[?62;4;22c", "R"},
    {"kitty keyboard flags", E + "[?1u", "R"},
    {"mode report", E + "[?2026;2$y", "R"},
    {"cell size", E + "[6;20;10t", "R"},
};

TEST(TermKeys, TableWhole) {
  for (const Case& c : kCases) EXPECT_EQ(decode(c.bytes), c.expect) << c.what;
}

TEST(TermKeys, TableSplitAtEveryPoint) {
  for (const Case& c : kCases) {
    for (size_t cut = 1; cut < c.bytes.size(); cut++)
      EXPECT_EQ(decodePieces(c.bytes, {cut}), c.expect) << c.what << " cut at " << cut;
    std::vector<size_t> bytewise;
    for (size_t i = 1; i < c.bytes.size(); i++) bytewise.push_back(i);
    EXPECT_EQ(decodePieces(c.bytes, bytewise), c.expect) << c.what << " byte by byte";
  }
}

TEST(TermKeys, SequencesBackToBack) {
  std::string all;
  std::string expect;
  for (const Case& c : kCases) {
    std::string what = c.what;
    // A trailing ESC or Alt would join the next case; these are covered alone.
    if (c.bytes == E || what.rfind("esc", 0) == 0 || what.rfind("alt", 0) == 0 || what == "broken character" ||
        what == "osc ignored without strings" || what == "cut off csi then key")
      continue;
    all += c.bytes;
    if (*c.expect) {
      if (!expect.empty()) expect += ' ';
      expect += c.expect;
    }
  }
  EXPECT_EQ(decode(all), expect);
}

TEST(TermKeys, TerminalStringsWhileRepliesAreAwaited) {
  EXPECT_EQ(decode(E + "_Gi=31;OK" + E + "\\", true), "R");
  EXPECT_EQ(decode(E + "]11;rgb:0000/0000/0000\x07" "a", true), "R C61");
  EXPECT_EQ(decode(E + "P>|kitty(0.26)" + E + "\\", true), "R");
  // Split anywhere, the same.
  std::string apc = E + "_Gi=31;OK" + E + "\\x";
  for (size_t cut = 1; cut < apc.size(); cut++) EXPECT_EQ(decodePieces(apc, {cut}, true), "R C78") << cut;
  // A string cancelled by CAN leaves nothing; one cut by a new ESC gives way to it.
  EXPECT_EQ(decode(E + "Pabc\x18" "b", true), "C62");
  EXPECT_EQ(decode(E + "Pabc" + E + "[A", true), "E72");
  // Not awaited: ESC P is Alt+P and the rest is typing.
  EXPECT_EQ(decode(E + "Pab", false), "E25 C61 C62");
}

TEST(TermKeys, ReplyKeepsItsBytes) {
  KeyDecoder d;
  keyDecoderInit(&d);
  TermEvent ev[4];
  std::string reply = E + "[?62;4c";
  int n = keyDecode(&d, reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int>(reply.size()), 0, ev, 4);
  ASSERT_EQ(n, 1);
  ASSERT_EQ(ev[0].kind, TERM_REPLY);
  EXPECT_EQ(std::string(ev[0].text, static_cast<size_t>(ev[0].len)), reply);
}

// Lone Esc against Esc-prefixed sequences, with time.
TEST(TermKeys, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  keyDecoderInit(&d);
  TermEvent ev[8];
  const uint8_t esc = 0x1B;
  EXPECT_EQ(keyDecodeWaitMs(&d, 0), -1);
  EXPECT_EQ(keyDecode(&d, &esc, 1, 1000, ev, 8), 0);
  EXPECT_EQ(keyDecodeWaitMs(&d, 1000), KEY_ESC_TIMEOUT_MS);
  EXPECT_EQ(keyDecodeWaitMs(&d, 1010), KEY_ESC_TIMEOUT_MS - 10);
  EXPECT_EQ(keyDecodeIdle(&d, 1000 + KEY_ESC_TIMEOUT_MS - 1, ev, 8), 0);
  ASSERT_EQ(keyDecodeIdle(&d, 1000 + KEY_ESC_TIMEOUT_MS, ev, 8), 1);
  EXPECT_EQ(describe(ev, 1), "C1B");
  EXPECT_EQ(keyDecodeWaitMs(&d, 2000), -1);
}

TEST(TermKeys, SequenceCompletedInTimeIsOneKey) {
  KeyDecoder d;
  keyDecoderInit(&d);
  TermEvent ev[8];
  const uint8_t esc = 0x1B, rest[2] = {'[', 'A'};
  EXPECT_EQ(keyDecode(&d, &esc, 1, 0, ev, 8), 0);
  int n = keyDecode(&d, rest, 2, KEY_ESC_TIMEOUT_MS - 5, ev, 8);
  EXPECT_EQ(describe(ev, n), "E72");
}

TEST(TermKeys, LateBytesAfterEscAreNewKeys) {
  KeyDecoder d;
  keyDecoderInit(&d);
  TermEvent ev[8];
  const uint8_t esc = 0x1B, rest[2] = {'[', 'A'};
  EXPECT_EQ(keyDecode(&d, &esc, 1, 0, ev, 8), 0);
  // Nobody called keyDecodeIdle meanwhile: the late bytes still see the Esc decided first.
  int n = keyDecode(&d, rest, 2, 500, ev, 8);
  EXPECT_EQ(describe(ev, n), "C1B C5B C41");
}

TEST(TermKeys, CutOffSequenceIsDroppedNotTyped) {
  KeyDecoder d;
  keyDecoderInit(&d);
  TermEvent ev[8];
  const uint8_t part[3] = {0x1B, '[', '1'};
  EXPECT_EQ(keyDecode(&d, part, 3, 0, ev, 8), 0);
  EXPECT_EQ(keyDecodeIdle(&d, 1000, ev, 8), 0);
  const uint8_t tilde = '~';
  int n = keyDecode(&d, &tilde, 1, 1001, ev, 8);
  EXPECT_EQ(describe(ev, n), "C7E");
}

// Whatever the bytes, a decoder never writes more than one event a byte plus one and
// always comes back to plain state.
TEST(TermKeys, AnyBytesStayWithinBounds) {
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; round++) {
    KeyDecoder d;
    keyDecoderInit(&d);
    d.acceptStrings = (round & 1) != 0;
    uint8_t bytes[40];
    int n = 1 + static_cast<int>(seed % 40);
    for (int i = 0; i < n; i++) {
      seed = seed * 1103515245u + 12345u;
      uint8_t b = static_cast<uint8_t>(seed >> 16);
      // Plenty of the bytes that matter.
      static const uint8_t favourite[] = {0x1B, '[', 'O', ';', '1', '~', 'u', 0x07, '\\', 0xC3, '_', 'P'};
      bytes[i] = (seed >> 8) % 3 == 0 ? b : favourite[(seed >> 4) % sizeof favourite];
    }
    TermEvent ev[41];
    int count = keyDecode(&d, bytes, n, 0, ev, 41);
    ASSERT_LE(count, n + 1);
    for (int i = 0; i < count; i++) {
      if (ev[i].kind == TERM_KEY) {
        ASSERT_TRUE(ev[i].key.len == 1 || ev[i].key.len == 2);
      }
    }
    keyDecodeIdle(&d, 10000, ev, 41);
    EXPECT_EQ(keyDecodeWaitMs(&d, 10000), -1);
    const uint8_t a = 'a';
    count = keyDecode(&d, &a, 1, 10001, ev, 41);
    EXPECT_EQ(describe(ev, count), "C61");
  }
}

}  // namespace
