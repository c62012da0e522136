// The line editor and its value rule on the headless double: key sequences in, text out.
// Beyond not crashing: the answer is what a plain model of the editor and of the value rule
// gives; the editor takes exactly the keys up to and including the first Enter; the cursor
// never leaves the screen, and ends at column 1; a line that never outgrew its row stands
// on the screen after the prompt, blanks where characters were taken back.
//
// Input: two bytes placing the prompt (row 1-25, column 1-80) with a flag for the question
// mark and a prompt length, then the keys: a byte below 0xF0 is that character (Enter 13,
// Esc 27, Backspace 8 among them), 0xF0 and up an extended key (the arrows, Home, End,
// PgUp, PgDn, Ins, Del, F1-F6). An Enter is added at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/console.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

const char* const kExtended[16] = {"{Up}",  "{Down}", "{Left}", "{Right}", "{Home}", "{End}", "{PgUp}", "{PgDn}",
                                   "{Ins}", "{Del}",  "{F1}",   "{F2}",    "{F3}",   "{F4}",  "{F5}",   "{F6}"};

// The value rule, plainly: leading blanks off; a quoted text to its closing quote or the
// end; else the text up to the first comma.
std::string modelValue(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') i++;
  std::string out;
  if (i < line.size() && line[i] == '"') {
    for (size_t j = i + 1; j < line.size() && line[j] != '"'; j++) out += line[j];
    return out;
  }
  for (size_t j = i; j < line.size() && line[j] != ','; j++) out += line[j];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  headlessStart();
  const int row = 1 + data[0] % 25;
  const int col = 1 + data[1] % 80;
  const bool questionMark = (data[0] & 0x80) != 0;
  const std::string prompt((data[1] >> 4) % 8 * 5, '>');

  // The script, and the editor as a model, key by key up to the first Enter.
  std::string script;
  std::string line;
  size_t maxLen = 0;
  int keysToEnter = 0;
  bool ended = false;
  for (size_t i = 2; i < size; i++) {
    uint8_t b = data[i];
    bool extended = b >= 0xF0;
    if (extended) script += kExtended[b - 0xF0];
    else if (b == '{') script += "{{}";
    else if (b == 0) continue;  // no key types a NUL character
    else script += static_cast<char>(b);
    if (ended) continue;
    keysToEnter++;
    if (extended) {
      if (b - 0xF0 == 2 && !line.empty()) line.pop_back();  // Left
    } else if (b >= 0x20 && b <= 0x7E) {
      if (line.size() < 255) line += static_cast<char>(b);
    } else if (b == 8) {
      if (!line.empty()) line.pop_back();
    } else if (b == 27) {
      line.clear();
    } else if (b == 13) {
      ended = true;
    }
    if (line.size() > maxLen) maxLen = line.size();
  }
  if (!ended) keysToEnter++;
  script += "{Enter}";
  headlessType(script.c_str());

  consoleLocate(row, col);
  const uint64_t before = gKeyboard.keysTaken;
  std::string answer;
  Flow f = inputLine(prompt.c_str(), questionMark, &answer);
  check(f == FLOW_GO);
  check(answer == modelValue(line));
  check(lineValue(line) == answer);
  check(gKeyboard.keysTaken - before == static_cast<uint64_t>(keysToEnter));
  check(gConsole.row >= 1 && gConsole.row <= CONSOLE_ROWS && gConsole.col == 1);

  // A line that always fitted after its prompt on the prompt's row (and no line end
  // scrolled that row away).
  const std::string shownPrompt = prompt + (questionMark ? "? " : "");
  if (row < 24 && col - 1 + static_cast<int>(shownPrompt.size() + maxLen) <= CONSOLE_COLS) {
    std::string expected = shownPrompt + line;
    expected.resize(shownPrompt.size() + maxLen, ' ');
    check(headlessRowAt(row, col, static_cast<int>(expected.size())) == expected);
  }
  return 0;
}
