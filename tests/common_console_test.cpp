// The line input and the number print of the shared console, on the headless double.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/console.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"

// Drives the console's line editor and number print. The console tests restart the headless
// double, place the cursor or queue a key script, make the call, then read back a screen row, the
// cursor in gConsole or the answer. Keys are queued before inputLine runs, because it takes them
// during the call. The value rule is checked on plain text, without a console.
TEST(Console, NumbersPrintInTheirNumericPrintForm) {
  headlessStart();
  consoleLocate(1, 1);
  printNumber(5);
  printNumber(-2);
  EXPECT_EQ(headlessRowAt(1, 1, 6), " 5 -2 ");
}

// Runs inputLine on a key script and returns the value.
static std::string typeLine(const char* keys, std::string* shown = nullptr) {
  headlessStart();
  headlessType(keys);
  consoleLocate(5, 1);
  // A marker, so that an answer never written is told apart from an empty one.
  std::string answer = "<none>";
  Flow f = inputLine("Q", true, &answer);
  EXPECT_EQ(f, FLOW_GO) << keys;
  if (shown) *shown = headlessRow(5);
  return answer;
}

// Left erases just as Bksp does, both do nothing on an empty entry, and Esc wipes the whole entry.
// The trailing blanks in shown prove that erased characters also leave the screen.
TEST(LineInput, EditorKeys) {
  struct Case {
    const char* keys;
    const char* value;
    const char* shown;  // row 5 from column 1, trimmed to its length
  } cases[] = {
      {"abc{Enter}", "abc", "Q? abc "},
      {"abc{Bksp}d{Enter}", "abd", "Q? abd "},
      {"abc{Left}{Left}{Enter}", "a", "Q? a   "},
      {"{Bksp}{Left}x{Enter}", "x", "Q? x "},
      {"abc{Esc}z{Enter}", "z", "Q? z   "},
      {"a{Tab}{F1}{Up}{Home}{Del}b{Enter}", "ab", "Q? ab "},
  };
  for (const Case& c : cases) {
    std::string shown;
    EXPECT_EQ(typeLine(c.keys, &shown), c.value) << c.keys;
    EXPECT_EQ(shown.substr(0, strlen(c.shown)), c.shown) << c.keys;
  }
}

TEST(LineInput, AtMost255CharactersAndTheCursorMovesOnAfterEnter) {
  std::string keys(300, 'k');
  keys += "{Enter}";
  EXPECT_EQ(typeLine(keys.c_str()).size(), 255u);
  typeLine("a{Enter}");
  EXPECT_EQ(gConsole.col, 1);
  EXPECT_EQ(gConsole.row, 6);
}

// A quote counts only as the first character after leading blanks; then commas are kept up to the
// closing quote or the end of the line.
TEST(LineInput, ValueRule) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"   GM", "GM"},         {"GM  ", "GM  "},           {"a,b", "a"},
      {"\"a,b\",c", "a,b"},    {"  \"x y", "x y"},          {"", ""},
      {" /", "/"},             {"\"\"", ""},               {"x\"y\"", "x\"y\""},
  };
  for (const Case& c : cases) EXPECT_EQ(lineValue(c.line), c.value) << c.line;
}

TEST(LineInput, CapsLockTurnsLettersIntoCapitals) {
  headlessStart();
  keyboardCapsLockOn();
  headlessType("gm1x{Enter}");
  std::string answer;
  ASSERT_EQ(inputLine("", false, &answer), FLOW_GO);
  EXPECT_EQ(answer, "GM1X");
}
