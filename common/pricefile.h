#pragma once
// The price file layouts both programs share.
//   RANDOM layout: 24-byte records, record n = day n, six MBF single reals each.
//   ASCII layout: lines of "date text",high,low,close ending in CR LF.
// Every operation that can fail returns a failure code (0 when it worked).
#include <cstdint>
#include <string>

#include "platform/files.h"

struct PriceRecord {
  float spare1, high, low, close, spare5, spare6;
};

// Microsoft Binary Format single precision <-> the 4-byte real.
float mbfDecode(const uint8_t b[4]);
int mbfEncode(float value, uint8_t b[4]);   // FAIL_OVERFLOW for magnitudes of 2^127 and up

int openRecordFile(int slot, const char* name);
// openRecordFile for a file that is only read: a file that may not be written is opened
// for reading alone.
int openRecordFileForReading(int slot, const char* name);
// n is a day number held as a real, rounded to the record number (ties to even); record
// numbers below 1, above 2,147,483,647 or not a number fail with FAIL_BAD_RECORD_NUMBER.
int readRecord(int slot, float n, uint8_t out[RECORD_LEN]);
void decodeRecord(const uint8_t in[RECORD_LEN], PriceRecord* record);
int encodeRecord(const PriceRecord& record, uint8_t out[RECORD_LEN]);
int writeRecord(int slot, float n, const uint8_t in[RECORD_LEN]);
bool isTradingDay(float close);   // 0.5 <= close <= 20000

// One ASCII-layout line: "date",high,low,close CR LF (numbers as signedNumberText).
int writeTextLine(int slot, const std::string& date, float high, float low, float close);
// The next line: one text item and three number items, by the reader rules.
int readTextLine(int slot, std::string* date, float* high, float* low, float* close);
// *atEnd: no further line begins before the end of the data (physical end or Ctrl-Z).
int atEndOfText(int slot, bool* atEnd);

// The item readers the line reader is made of (the settings file reads text items too).
// FAIL_INPUT_PAST_END when no data remain.
int readTextItem(int slot, std::string* item);
int readNumberItem(int slot, float* value);

// A source of text bytes for the readers above: an open text file, or bytes in memory (for
// tests and fuzzing). The data end at the physical end or at the first byte 26 (Ctrl-Z).
struct TextSource {
  bool inMemory;         // the bytes below; else the text file open in `slot`
  int slot;
  const uint8_t* bytes;
  size_t length;
  size_t pos;
};
TextSource fileTextSource(int slot);
TextSource memoryTextSource(const uint8_t* bytes, size_t length);
int sourceReadTextItem(TextSource* src, std::string* item);
int sourceReadNumberItem(TextSource* src, float* value);
int sourceReadTextLine(TextSource* src, std::string* date, float* high, float* low, float* close);
int sourceAtEnd(TextSource* src, bool* atEnd);
