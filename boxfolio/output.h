#pragma once
// boxfolio/output.h: what the subcommands write, and how they write it.
#include <cstdint>
#include <string>

// Writes the bytes to standard output ("-", /dev/stdout) or to the file of that name, taken
// as it is (no drive or backslash of chart's names). A regular file is replaced whole
// (platform/hostfile.h: the file is either the old one or the whole new one, with the old
// one's owner, mode, ACLs and attributes); a device, a FIFO or a pipe is written as it is.
// False, with the message on stderr, on failure.
bool writeOutput(const std::string& name, const std::string& bytes);

// After a replacement: says on stderr when the file was written in place, and why ("it has
// 2 links"); nothing when a new file took its name.
void reportInPlace(const std::string& name);
// The words of a write's failure code, with the host's detail ("permission denied (a
// read-only file system)").
std::string writeFailureText(int code);

// An output that is the very file the run reads (a hard link, another spelling, a folder
// with ..): the usage error on stderr and true, and the command ends with status 2.
// `input` is the path read ("-" for standard input), or a ticker's price file as chart
// names it.
bool refuseOutputOverInput(const char* command, const std::string& output, const std::string& input);

// The name stands for standard output: "-", /dev/stdout, /dev/fd/1.
bool namesStandardOutput(const std::string& name);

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
