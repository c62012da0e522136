#pragma once
// boxfolio/output.h: what the subcommands write, and how they write it.
#include <cstdint>
#include <string>

// Writes the bytes to standard output ("-") or to the named file, replaced whole: the bytes
// go to a new file beside it that takes the name only once it is complete, so the file is
// either the old one or the whole new one. False, with the message on stderr, on failure.
bool writeOutput(const std::string& name, const std::string& bytes);

// Standard output is a terminal; its width in characters (0 when unknown).
bool outputIsTerminal();
int outputTerminalWidth();

// Number texts for the data the subcommands write: a 4-byte real in the fewest digits
// that read back as the same real, never in exponent form (45.375, 0.5, 2246); a whole
// number; a date YYYYMMDD as YYYY-MM-DD.
void appendReal(std::string* out, float value);
// The same at p (room for REAL_TEXT_MAX, 24 and 10 characters), returning the end.
constexpr int REAL_TEXT_MAX = 64;
char* putReal(char* p, float value);
char* putInt(char* p, int64_t value);
char* putDate(char* p, int32_t date);
void appendInt(std::string* out, int64_t value);
void appendDate(std::string* out, int32_t date);
