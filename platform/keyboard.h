#pragma once
// The keyboard as the programs see it: a buffer of keys, key traps, Ctrl+Break, Caps Lock.
// Backends feed it with keyboardPress and keyboardBreak and reset it when they start
// (keyboardReset); the rest is for the programs.
#include <cstdint>

#include "platform/flow.h"

// A key: one character, or an extended key of two (a zero character, then the scan code).
struct Key {
  uint8_t len;   // 1 or 2; 0 means "no key"
  uint8_t c[2];
};

enum ScanCode {
  SCAN_F1 = 59, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5, SCAN_F6, SCAN_F7, SCAN_F8, SCAN_F9, SCAN_F10,
  SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77,
  SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INSERT = 82, SCAN_DELETE = 83,
  SCAN_F11 = 133, SCAN_F12 = 134,
};

constexpr uint8_t KEY_BACKSPACE = 0x08;
constexpr uint8_t KEY_ENTER = 0x0D;
constexpr uint8_t KEY_ESC = 0x1B;

inline Key ordinaryKey(uint8_t ch) { return Key{1, {ch, 0}}; }
inline Key extendedKey(uint8_t scan) { return Key{2, {0, scan}}; }
inline bool sameKey(Key a, Key b) { return a.len == b.len && a.c[0] == b.c[0] && (a.len < 2 || a.c[1] == b.c[1]); }

// The keys that can be trapped: the four arrows (chart) and Esc (datafix).
enum TrapKey { TRAP_UP, TRAP_DOWN, TRAP_LEFT, TRAP_RIGHT, TRAP_ESC, TRAP_KEYS };

constexpr int KEY_BUFFER_SIZE = 256;   // keys typed ahead; further keys are dropped
constexpr int TRAP_QUEUE_SIZE = 16;    // trap events not yet acted on

struct KeyboardState {
  Key buffer[KEY_BUFFER_SIZE];
  int head, count;
  bool armed[TRAP_KEYS];
  TrapKey events[TRAP_QUEUE_SIZE];     // recorded presses of armed keys, oldest first
  int eventCount;
  bool capsLock;                       // letters arrive as capitals
  bool breakPressed;                   // Ctrl+Break seen, not yet acted on
  uint64_t keysTaken;                  // keys taken from the buffer so far
};
extern KeyboardState gKeyboard;

void keyboardReset();                  // empty buffer, no traps, no events; Caps Lock kept
// A key press from the backend: an armed trap key becomes an event, any other key goes
// into the buffer (letters as capitals while Caps Lock is on).
void keyboardPress(Key key);
void keyboardBreak();                  // Ctrl+Break pressed
void keyboardCapsLockOn();

bool keyWaiting();                     // a key is in the buffer; takes nothing
Key takeKey();                         // takes the oldest key; {0} when none

void armTrap(TrapKey key);
void disarmTrap(TrapKey key);          // also drops its events that have not run yet
void disarmAllTraps();
bool trapArmed(TrapKey key);
// Takes the oldest recorded trap event (true), or says there is none (false).
bool takeTrapEvent(TrapKey* key);
