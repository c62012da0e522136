// The price file layouts: RANDOM records of six MBF reals, and ASCII lines read by the
// item rules both programs share.
#include "common/pricefile.h"

#include <cstring>

#include "common/dates.h"
#include "platform/failure.h"
#include "common/numtext.h"

// ---- MBF single precision -------------------------------------------------------------
// MBF: b3 is the exponent (bias 129, 0 = zero), b2 bit 7 the sign, then 23 mantissa bits.
// IEEE: the same sign and mantissa with the biased exponent b3 - 2.

float mbfDecode(const uint8_t b[4]) {
  // Exponents 1 and 2 are below the smallest normal IEEE single: they read as 0.
  if (b[3] < 3) return 0.0f;
  uint32_t bits = (static_cast<uint32_t>(b[2] & 0x80) << 24) |
                  (static_cast<uint32_t>(b[3] - 2) << 23) |
                  (static_cast<uint32_t>(b[2] & 0x7f) << 16) |
                  (static_cast<uint32_t>(b[1]) << 8) | b[0];
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

int mbfEncode(float value, uint8_t b[4]) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  uint32_t sign = bits >> 31;
  uint32_t exponent = (bits >> 23) & 0xff;
  uint32_t mantissa = bits & 0x7fffff;
  if (exponent == 0) {
    // Zero, and the values too small to be normal, are stored as 0.
    b[0] = b[1] = b[2] = b[3] = 0;
    return FAIL_NONE;
  }
  if (exponent >= 254) {
    // 2^127 and up (and infinities and NaN) have no MBF exponent.
    b[0] = b[1] = b[2] = b[3] = 0;
    return FAIL_OVERFLOW;
  }
  b[0] = static_cast<uint8_t>(mantissa & 0xff);
  b[1] = static_cast<uint8_t>((mantissa >> 8) & 0xff);
  b[2] = static_cast<uint8_t>((sign << 7) | ((mantissa >> 16) & 0x7f));
  b[3] = static_cast<uint8_t>(exponent + 2);
  return FAIL_NONE;
}

// ---- RANDOM layout ----------------------------------------------------------------------

namespace {

int recordNumber(float n, int64_t* record) {
  double d = n;
  // NaN fails the first test; the rest are the whole numbers a record number can be.
  if (!(d >= 0.5) || d >= 2147483647.5) return FAIL_BAD_RECORD_NUMBER;
  int r = roundEven(d);
  if (r < 1) return FAIL_BAD_RECORD_NUMBER;
  *record = r;
  return FAIL_NONE;
}

}  // namespace

int openRecordFile(int slot, const char* name) { return fileOpenRecord(slot, name); }
int openRecordFileForReading(int slot, const char* name) { return fileOpenRecordReading(slot, name); }

int readRecord(int slot, float n, uint8_t out[RECORD_LEN]) {
  int64_t record = 0;
  int rc = recordNumber(n, &record);
  if (rc != FAIL_NONE) return rc;
  return fileReadRecord(slot, record, out);
}

int writeRecord(int slot, float n, const uint8_t in[RECORD_LEN]) {
  int64_t record = 0;
  int rc = recordNumber(n, &record);
  if (rc != FAIL_NONE) return rc;
  return fileWriteRecord(slot, record, in);
}

void decodeRecord(const uint8_t in[RECORD_LEN], PriceRecord* record) {
  record->spare1 = mbfDecode(in + 0);
  record->high = mbfDecode(in + 4);
  record->low = mbfDecode(in + 8);
  record->close = mbfDecode(in + 12);
  record->spare5 = mbfDecode(in + 16);
  record->spare6 = mbfDecode(in + 20);
}

int encodeRecord(const PriceRecord& record, uint8_t out[RECORD_LEN]) {
  const float fields[6] = {record.spare1, record.high,   record.low,
                           record.close,  record.spare5, record.spare6};
  int first = FAIL_NONE;
  for (int i = 0; i < 6; i++) {
    int rc = mbfEncode(fields[i], out + 4 * i);
    if (first == FAIL_NONE) first = rc;
  }
  return first;
}

bool isTradingDay(float close) { return close >= 0.5f && close <= 20000.0f; }

// ---- ASCII layout -----------------------------------------------------------------------

int writeTextLine(int slot, const std::string& date, float high, float low, float close) {
  std::string line;
  line.reserve(64);
  line += '"';
  line += date;
  line += "\",";
  line += signedNumberText(high);
  line += ',';
  line += signedNumberText(low);
  line += ',';
  line += signedNumberText(close);
  line += "\r\n";
  return fileWriteText(slot, line.data(), static_cast<int>(line.size()));
}

namespace {

constexpr int kItemMax = 255;   // characters an item holds; the rest begins the next item
constexpr int kEnd = -1;        // no data remain
constexpr int kCtrlZ = 26;

// A file source scans the file's buffered span in place; this hands back what it took,
// when it needs the next span and when the reading operation ends.
int syncFile(TextSource* src, int rc) {
  if (!src->inMemory) fileConsume(src->slot, static_cast<int>(src->pos));
  src->pos = 0;
  src->length = 0;
  return rc;
}

// The next byte without taking it; kEnd at the physical end or at a Ctrl-Z.
int peekByte(TextSource* src, int* byte) {
  if (!src->inMemory && src->pos >= src->length) {
    syncFile(src, FAIL_NONE);
    int len = 0;
    int rc = fileInputSpan(src->slot, &src->bytes, &len);
    if (rc != FAIL_NONE) return rc;
    src->length = static_cast<size_t>(len);
  }
  *byte = src->pos < src->length ? src->bytes[src->pos] : kEnd;
  if (*byte == kCtrlZ) *byte = kEnd;
  return FAIL_NONE;
}

// Takes the byte peekByte has just shown (never called at the end of the data).
void takeByte(TextSource* src) { src->pos++; }

int skipBlanks(TextSource* src) {
  for (;;) {
    int b;
    int rc = peekByte(src, &b);
    if (rc != FAIL_NONE) return rc;
    if (b != ' ') return FAIL_NONE;
    takeByte(src);
  }
}

// Takes every following byte equal to `which`.
int takeRun(TextSource* src, int which) {
  for (;;) {
    int b;
    int rc = peekByte(src, &b);
    if (rc != FAIL_NONE) return rc;
    if (b != which) return FAIL_NONE;
    takeByte(src);
  }
}

// After an item: blanks, tabs and double quotes are skipped, then one comma or one line
// end is taken. A line end is a CR or an LF with the LF bytes directly after it; one that
// began with an LF also takes one CR directly after those. Anything else stays.
int endItem(TextSource* src) {
  int b;
  for (;;) {
    int rc = peekByte(src, &b);
    if (rc != FAIL_NONE) return rc;
    if (b != ' ' && b != '\t' && b != '"') break;
    takeByte(src);
  }
  if (b == ',') {
    takeByte(src);
    return FAIL_NONE;
  }
  if (b != '\r' && b != '\n') return FAIL_NONE;
  takeByte(src);
  int rc = takeRun(src, '\n');
  if (rc != FAIL_NONE || b != '\n') return rc;
  int next;
  rc = peekByte(src, &next);
  if (rc == FAIL_NONE && next == '\r') takeByte(src);
  return rc;
}

// Bytes up to (not including) a stop byte, the end of the data, or kItemMax bytes.
int collect(TextSource* src, char* buf, int* len, bool stopAtBlank, bool quoted) {
  *len = 0;
  while (*len < kItemMax) {
    int b;
    int rc = peekByte(src, &b);
    if (rc != FAIL_NONE) return rc;
    if (b == kEnd) break;
    if (quoted) {
      if (b == '"') {   // the closing quote is taken, and is not part of the item
        takeByte(src);
        break;
      }
    } else if (b == ',' || b == '\r' || b == '\n' || (stopAtBlank && b == ' ')) {
      break;
    }
    takeByte(src);
    buf[(*len)++] = static_cast<char>(b);
  }
  return FAIL_NONE;
}

// No data remain: the item cannot be read.
int startItem(TextSource* src) {
  int b;
  int rc = peekByte(src, &b);
  if (rc != FAIL_NONE) return rc;
  if (b == kEnd) return FAIL_INPUT_PAST_END;
  return skipBlanks(src);
}

}  // namespace

TextSource fileTextSource(int slot) {
  TextSource src = {};
  src.slot = slot;
  return src;
}

TextSource memoryTextSource(const uint8_t* bytes, size_t length) {
  TextSource src = {};
  src.inMemory = true;
  src.bytes = bytes;
  src.length = length;
  return src;
}

int sourceReadTextItem(TextSource* src, std::string* item) {
  int rc = startItem(src);
  if (rc != FAIL_NONE) return rc;
  int b;
  rc = peekByte(src, &b);
  if (rc != FAIL_NONE) return rc;
  bool quoted = b == '"';
  if (quoted) takeByte(src);
  char buf[kItemMax];
  int len = 0;
  rc = collect(src, buf, &len, false, quoted);
  if (rc != FAIL_NONE) return rc;
  item->assign(buf, static_cast<size_t>(len));
  return endItem(src);
}

int sourceReadNumberItem(TextSource* src, float* value) {
  int rc = startItem(src);
  if (rc != FAIL_NONE) return rc;
  char buf[kItemMax];
  int len = 0;
  rc = collect(src, buf, &len, true, false);
  if (rc != FAIL_NONE) return rc;
  *value = decimalPrefixValue(buf, len);
  return endItem(src);
}

int sourceReadTextLine(TextSource* src, std::string* date, float* high, float* low, float* close) {
  int rc = sourceReadTextItem(src, date);
  if (rc == FAIL_NONE) rc = sourceReadNumberItem(src, high);
  if (rc == FAIL_NONE) rc = sourceReadNumberItem(src, low);
  if (rc == FAIL_NONE) rc = sourceReadNumberItem(src, close);
  return rc;
}

int sourceAtEnd(TextSource* src, bool* atEnd) {
  int b;
  int rc = peekByte(src, &b);
  if (rc != FAIL_NONE) return rc;
  *atEnd = b == kEnd;
  return FAIL_NONE;
}

int readTextItem(int slot, std::string* item) {
  TextSource src = fileTextSource(slot);
  return syncFile(&src, sourceReadTextItem(&src, item));
}

int readNumberItem(int slot, float* value) {
  TextSource src = fileTextSource(slot);
  return syncFile(&src, sourceReadNumberItem(&src, value));
}

int readTextLine(int slot, std::string* date, float* high, float* low, float* close) {
  TextSource src = fileTextSource(slot);
  return syncFile(&src, sourceReadTextLine(&src, date, high, low, close));
}

int atEndOfText(int slot, bool* atEnd) {
  TextSource src = fileTextSource(slot);
  return syncFile(&src, sourceAtEnd(&src, atEnd));
}
