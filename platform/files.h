#pragma once
// Files as the programs name them: a drive, a backslash folder and a file name, matched
// on the host without regard to letter case. See docs/architecture.md for the mapping:
//   - a drive prefix (a letter and a colon, or a bare colon) is dropped;
//   - "\" and "/" both separate folders; a leading separator means the root (/), otherwise
//     the working folder;
//   - every component is matched exactly first, then without regard to letter case.
// Files are numbered slots 1 to FILE_SLOTS-1, as the programs number them. Every operation
// returns a failure code (0 when it worked) and remembers the name for the report.
// The hooks of platform/hooks.h (injected failures, confinement) are called where the host
// is really asked: opening, each read or write of a buffer, closing.
#include <cstddef>
#include <cstdint>

constexpr int FILE_SLOTS = 4;
constexpr int RECORD_LEN = 24;

// Host path of a program name. creating: the last component may be missing (53 is then
// not a failure). 76 when a folder on the way is missing, 53 when the file is. On a
// failure hostPath holds the path that was tried: the folders found, spelled as found,
// then the rest of the name as given ("./ascii/NOPE.DAT" for ascii\NOPE.DAT).
int mapFileName(const char* name, bool creating, char* hostPath, size_t capacity);

// The host path a program name reaches or, when it reaches none, the path tried (for
// reports that name both: ":IBM.dat (./IBM.dat)").
void fileHostPath(const char* name, char* hostPath, size_t capacity);

int fileOpenInput(int slot, const char* name);    // text for reading; 53 when missing
int fileOpenOutput(int slot, const char* name);   // text created (or emptied) for writing
int fileOpenRecord(int slot, const char* name);   // 24-byte records, read and write; created when missing

// Text input (buffered: no system call per byte): the bytes buffered ahead of the read position (refilled when none are left; *len is 0
// at the physical end), for readers that scan: they take what they used with fileConsume.
int fileInputSpan(int slot, const uint8_t** data, int* len);
void fileConsume(int slot, int n);
// Text output (buffered).
int fileWriteText(int slot, const char* data, int len);

// Record n (n >= 1; 63 below 1). Bytes past the end read as 0. Writing past the end
// extends the file. Buffered: consecutive records cost no system call each.
int fileReadRecord(int slot, int64_t n, uint8_t out[RECORD_LEN]);
int fileWriteRecord(int slot, int64_t n, const uint8_t in[RECORD_LEN]);

int fileClose(int slot);     // writes what is buffered, then closes; closing a closed slot is fine
// Closes every slot; returns the first failure (callers that are leaving anyway ignore it).
int fileCloseAll();

// Whether two names reach the same host file (device and inode when both exist, else
// the same host path). 0 or a failure code of the mapping.
int fileSame(const char* a, const char* b, bool* same);

// The program name of the file of the last failure ("" when none).
const char* fileFailureName();
