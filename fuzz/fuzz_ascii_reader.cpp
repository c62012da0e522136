// The ASCII-layout readers over arbitrary bytes. The first byte picks how the rest is read:
// as lines (what both programs do with a price file), as text items (the settings file), or
// as number items. Beyond not crashing: every item is at most 255 characters, every item
// read takes at least one byte, the reading never passes the data, and a failure is only
// ever "input past end" at the end of the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/failure.h"
#include "common/pricefile.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

// The data end at the first Ctrl-Z.
size_t dataEnd(const uint8_t* data, size_t size) {
  const void* z = memchr(data, 26, size);
  return z ? static_cast<size_t>(static_cast<const uint8_t*>(z) - data) : size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int mode = data[0] % 3;
  const uint8_t* bytes = data + 1;
  size_t length = size - 1;
  size_t end = dataEnd(bytes, length);
  TextSource src = memoryTextSource(bytes, length);
  for (;;) {
    bool atEnd = false;
    check(sourceAtEnd(&src, &atEnd) == FAIL_NONE);
    check(atEnd == (src.pos >= end));
    if (atEnd) break;
    size_t before = src.pos;
    int rc;
    if (mode == 0) {
      std::string date;
      float high = 0, low = 0, close = 0;
      rc = sourceReadTextLine(&src, &date, &high, &low, &close);
      if (rc == FAIL_NONE) check(date.size() <= 255);
    } else if (mode == 1) {
      std::string item;
      rc = sourceReadTextItem(&src, &item);
      if (rc == FAIL_NONE) check(item.size() <= 255);
    } else {
      float value = 0;
      rc = sourceReadNumberItem(&src, &value);
    }
    check(src.pos <= end);
    if (rc != FAIL_NONE) {
      check(rc == FAIL_INPUT_PAST_END && src.pos == end);
      break;
    }
    check(src.pos > before);
  }
  return 0;
}
