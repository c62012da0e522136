// The keyboard model: what backends press, the programs take.
#include "platform/keyboard.h"

#include <cstring>

// Sorts each key press into one of two stores, a ring buffer of keys or a short queue of trap
// events, both held in this one global state. keyboardPress is the entry for keys; takeKey and
// takeTrapEvent drain the stores independently, so the order between a trapped press and a typed
// key is not kept. Arming counts at the moment of the press: a key already buffered stays there
// when its trap is armed later.
KeyboardState gKeyboard;

void keyboardReset() {
  // These two values are carried across the memset, which clears all else, a pending break
  // included.
  bool caps = gKeyboard.capsLock;
  uint64_t taken = gKeyboard.keysTaken;
  memset(&gKeyboard, 0, sizeof gKeyboard);
  gKeyboard.capsLock = caps;
  gKeyboard.keysTaken = taken;
}

static bool trapOf(Key key, TrapKey* trap) {
  if (key.len == 2 && key.c[0] == 0) {
    switch (key.c[1]) {
      case SCAN_UP: *trap = TRAP_UP; return true;
      case SCAN_DOWN: *trap = TRAP_DOWN; return true;
      case SCAN_LEFT: *trap = TRAP_LEFT; return true;
      case SCAN_RIGHT: *trap = TRAP_RIGHT; return true;
      default: return false;
    }
  }
  if (key.len == 1 && key.c[0] == KEY_ESC) {
    *trap = TRAP_ESC;
    return true;
  }
  return false;
}

void keyboardPress(Key key) {
  if (key.len < 1 || key.len > 2) return;
  TrapKey trap;
  if (trapOf(key, &trap) && gKeyboard.armed[trap]) {
    // A held key repeats faster than a drawing ends; a full queue drops the press.
    if (gKeyboard.eventCount < TRAP_QUEUE_SIZE) gKeyboard.events[gKeyboard.eventCount++] = trap;
    return;
  }
  // Runs after the trap test, and for a to z only.
  if (key.len == 1 && gKeyboard.capsLock && key.c[0] >= 'a' && key.c[0] <= 'z')
    key.c[0] = static_cast<uint8_t>(key.c[0] - 'a' + 'A');
  if (gKeyboard.count >= KEY_BUFFER_SIZE) return;  // the buffer is full: the key is lost
  // With head 250 and count 10 the key lands in slot 260 % 256 = 4.
  gKeyboard.buffer[(gKeyboard.head + gKeyboard.count) % KEY_BUFFER_SIZE] = key;
  gKeyboard.count++;
}

void keyboardBreak() { gKeyboard.breakPressed = true; }

void keyboardCapsLockOn() { gKeyboard.capsLock = true; }

bool keyWaiting() { return gKeyboard.count > 0; }

Key takeKey() {
  if (gKeyboard.count == 0) return Key{0, {0, 0}};
  Key key = gKeyboard.buffer[gKeyboard.head];
  gKeyboard.head = (gKeyboard.head + 1) % KEY_BUFFER_SIZE;
  gKeyboard.count--;
  gKeyboard.keysTaken++;
  return key;
}

void armTrap(TrapKey key) { gKeyboard.armed[key] = true; }

void disarmTrap(TrapKey key) {
  gKeyboard.armed[key] = false;
  // Compacts in place: kept never passes i, so the surviving events keep their order.
  int kept = 0;
  for (int i = 0; i < gKeyboard.eventCount; i++)
    if (gKeyboard.events[i] != key) gKeyboard.events[kept++] = gKeyboard.events[i];
  gKeyboard.eventCount = kept;
}

void disarmAllTraps() {
  for (int k = 0; k < TRAP_KEYS; k++) gKeyboard.armed[k] = false;
  gKeyboard.eventCount = 0;
}

bool trapArmed(TrapKey key) { return gKeyboard.armed[key]; }

bool takeTrapEvent(TrapKey* key) {
  if (gKeyboard.eventCount == 0) return false;
  *key = gKeyboard.events[0];
  memmove(&gKeyboard.events[0], &gKeyboard.events[1], sizeof(TrapKey) * (gKeyboard.eventCount - 1));
  gKeyboard.eventCount--;
  return true;
}
