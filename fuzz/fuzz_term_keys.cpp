// The terminal's key decoder over arbitrary bytes arriving in chunks at chosen times.
// Beyond not crashing: the events are well formed; a chunk never gives more than one event
// per byte plus one, and a sink of exactly that size loses none; the same bytes fed one at
// a time decode to the same events as whole chunks (sequences split across reads decode
// the same as whole ones); once nothing has come for long enough, nothing is pending.
//
// Input: a first byte of flags (bit 0: terminal strings are awaited), then chunks, each a
// header byte (bits 0-4: the chunk's length, bits 5-7: how long after the last one it
// arrives) and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/terminal/term_keys.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

bool sameEvent(const TermEvent& a, const TermEvent& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == TERM_KEY) return sameKey(a.key, b.key);
  if (a.kind == TERM_REPLY) return a.len == b.len && memcmp(a.text, b.text, static_cast<size_t>(a.len)) == 0;
  return true;
}

void checkEvents(const TermEvent* events, int n) {
  for (int i = 0; i < n; i++) {
    const TermEvent& e = events[i];
    check(e.kind == TERM_KEY || e.kind == TERM_BREAK || e.kind == TERM_SUSPEND || e.kind == TERM_REPLY ||
          e.kind == TERM_FOCUS_IN);
    if (e.kind == TERM_KEY) {
      check(e.key.len == 1 || e.key.len == 2);
      if (e.key.len == 2) check(e.key.c[0] == 0);
    }
    if (e.kind == TERM_REPLY) {
      check(e.len >= 1 && e.len <= TERM_REPLY_MAX);
      check(e.text[0] == 0x1B);
    }
  }
}

void checkWait(const KeyDecoder* d, int64_t now) {
  int w = keyDecodeWaitMs(d, now);
  check(w >= -1 && w <= 500);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int64_t kGaps[8] = {0, 1, 5, 39, 40, 100, 499, 600};
  KeyDecoder whole, bytewise, tight;
  keyDecoderInit(&whole);
  keyDecoderInit(&bytewise);
  keyDecoderInit(&tight);
  whole.acceptStrings = bytewise.acceptStrings = tight.acceptStrings = (data[0] & 1) != 0;
  std::vector<TermEvent> a, b;
  TermEvent out[4 * 32 + 8];
  TermEvent few[32 + 1];
  TermEvent one[2];
  int64_t now = 1000;
  size_t i = 1;
  while (i < size) {
    uint8_t header = data[i++];
    int len = header & 31;
    now += kGaps[header >> 5];
    if (static_cast<size_t>(len) > size - i) len = static_cast<int>(size - i);
    const uint8_t* chunk = data + i;
    i += static_cast<size_t>(len);

    // What the terminal does when no byte has come: let a pending sequence time out.
    int n = keyDecodeIdle(&whole, now, out, 4);
    check(n <= 1);
    a.insert(a.end(), out, out + n);
    n = keyDecodeIdle(&bytewise, now, out, 4);
    b.insert(b.end(), out, out + n);
    keyDecodeIdle(&tight, now, few, 1);

    n = keyDecode(&whole, chunk, len, now, out, 4 * len + 8);
    check(n >= 0 && n <= len + 1);
    checkEvents(out, n);
    int t = keyDecode(&tight, chunk, len, now, few, len + 1);
    check(t == n);
    for (int k = 0; k < n; k++) check(sameEvent(out[k], few[k]));
    a.insert(a.end(), out, out + n);

    for (int k = 0; k < len; k++) {
      int m = keyDecode(&bytewise, chunk + k, 1, now, one, 2);
      check(m >= 0 && m <= 2);
      b.insert(b.end(), one, one + m);
    }
    checkWait(&whole, now);
    check(a.size() == b.size());
    for (size_t k = 0; k < a.size(); k++) check(sameEvent(a[k], b[k]));
  }
  // Long after the last byte, everything pending has become a key or been dropped.
  now += 10000;
  int n = keyDecodeIdle(&whole, now, out, 4);
  a.insert(a.end(), out, out + n);
  n = keyDecodeIdle(&bytewise, now, out, 4);
  b.insert(b.end(), out, out + n);
  check(keyDecodeWaitMs(&whole, now) == -1);
  check(keyDecodeWaitMs(&bytewise, now) == -1);
  check(a.size() == b.size());
  for (size_t k = 0; k < a.size(); k++) check(sameEvent(a[k], b[k]));
  return 0;
}
