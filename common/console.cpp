// The line input of every prompt, and numbers at the cursor.
#include "common/console.h"

#include "common/numtext.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

// Reads a line from the keyboard and reduces it to its value. inputLine takes keys one at a time,
// echoing what it stores, while rubOut keeps text and screen in step; Enter hands the line to
// lineValue. The cursor flag in gConsole is set only while keys are being read.
constexpr size_t LINE_MAX = 255;

std::string lineValue(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') i++;
  if (i < line.size() && line[i] == '"') {
    size_t end = line.find('"', i + 1);
    if (end == std::string::npos) end = line.size();
    // A lone quote gives an empty text: end is then 1, so the length is 0.
    return line.substr(i + 1, end - i - 1);
  }
  size_t end = line.find(',', i);
  if (end == std::string::npos) end = line.size();
  // For example, " 5 ,7" gives "5 ", with i = 1 and end = 3.
  return line.substr(i, end - i);
}

// Takes the last character off the line and off the screen; false when the line is empty.
static bool rubOut(std::string* line) {
  if (line->empty()) return false;
  line->pop_back();
  consoleCursorBack();
  consolePutChar(' ');
  consoleCursorBack();
  return true;
}

Flow inputLine(const char* prompt, bool questionMark, std::string* answer) {
  consolePrint(prompt);
  if (questionMark) consolePrint("? ");
  std::string line;
  gConsole.cursorShown = true;
  for (;;) {
    Flow f = waitForKey(false);
    // Leaving here keeps *answer unchanged and does not end the screen line.
    if (f != FLOW_GO) {
      gConsole.cursorShown = false;
      return f;
    }
    Key k = takeKey();
    if (k.len == 1) {
      uint8_t c = k.c[0];
      if (c >= 0x20 && c <= 0x7E) {
        // A full line drops further characters without echo, so the screen still matches the text.
        if (line.size() < LINE_MAX) {
          line += static_cast<char>(c);
          consolePutChar(c);
        }
      } else if (c == KEY_BACKSPACE) {
        rubOut(&line);
      } else if (c == KEY_ESC) {
        while (rubOut(&line)) {
        }
      } else if (c == KEY_ENTER) {
        break;
      }
    } else if (k.len == 2 && k.c[1] == SCAN_LEFT) {
      // Left arrow deletes like Backspace; editing happens only at the line's end.
      rubOut(&line);
    }
  }
  gConsole.cursorShown = false;
  consoleLineEnd();
  *answer = lineValue(line);
  return FLOW_GO;
}

void printNumber(float value) {
  std::string s = numericPrintForm(value);
  consolePrint(s.c_str(), static_cast<int>(s.size()));
}

std::string capitals(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Bytes outside a-z stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}
