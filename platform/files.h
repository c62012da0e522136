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

// ---- Standard input, whole-file replacement, locks (the batch program's needs) ----

// Text input from the process's standard input, named "-" in reports. Closing the slot
// leaves the standard input open.
int fileOpenStandardInput(int slot);
// The process's standard output: a terminal or not, and the terminal's width in
// characters (0 when it is no terminal or does not tell).
bool fileStandardOutputIsTerminal();
int fileStandardOutputWidth();

// A replacement of the named file: the slot writes a new file beside it (the name and
// ".pfnew"; text, or records when `records`), and the named file stays as it is until
// fileCommit. fileClose and fileCloseAll on such a slot throw the new file away, so the
// named file is always either the old one or the whole new one. The new file is locked
// while it is written: one left by a killed process is taken over by the next replacement;
// while another process writes one, this fails with FAIL_FILE_ALREADY_OPEN.
int fileOpenReplacement(int slot, const char* name, bool records);
// Writes what is buffered, flushes the new file to the disk, renames it over the named
// file and closes the slot. With `onlyIfAbsent` the new file takes the name only if no
// file holds it by then: *taken tells (false: the slot is closed, its new file removed).
int fileCommit(int slot, bool onlyIfAbsent = false, bool* taken = nullptr);

// An exclusive advisory lock on the file open in the slot, held until the slot is closed;
// *locked is false when another process holds it (this one does not wait).
int fileTryLock(int slot, bool* locked);
// Room on the disk for the record file to grow to `records` records, taken now where the
// file system can, so that writing them later does not run out of space. The file's length
// is not changed: it grows as records are written.
int fileReserveRecords(int slot, int64_t records);
// Writes what is buffered and flushes the file to the disk; the slot stays open.
int fileSync(int slot);

// The program name of the file of the last failure ("" when none).
const char* fileFailureName();
