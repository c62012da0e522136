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

// Only regular files are opened: a FIFO, a device or a folder fails with 75 before anything
// waits on it.
int fileOpenInput(int slot, const char* name);    // text for reading; 53 when missing
// Text for reading that may also be a pipe, a FIFO or a character device (a batch
// program's input named on its command line, such as a process substitution); it is read
// as it comes.
int fileOpenInputStream(int slot, const char* name);
// The same for a host path taken as it is: no drive, no backslashes, no matching of letter
// case (the file arguments of a batch program, as any Unix tool takes them).
int fileOpenInputPath(int slot, const char* path);
// Text for writing. The text goes into a new file beside the target, which replaces the
// target at fileClose once it is all on the disk: a target is never half written. Any
// failure before, fileAbandon, or a signal that ends the program leaves the target as it
// was (see platform/hostfile.h).
int fileOpenOutput(int slot, const char* name);
int fileOpenRecord(int slot, const char* name);  // 24-byte records, read and write; created when missing
// The same for a record file that is only read: where it may not be written, it opens for
// reading alone (and a write fails with 70).
int fileOpenRecordReading(int slot, const char* name);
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

// For a program that ends on a failure: text output is dropped (its target stays as it
// was); every other slot is closed as by fileClose.
void fileAbandon(int slot);
void fileAbandonAll();
// The same for text output alone, from a signal handler (async-signal-safe).
void fileAbandonFromSignal();

// A name a program built may hold NUL bytes (read from a file) or be empty: 64 then, the
// failure naming it with its NUL bytes written out.
int fileCheckName(const char* name, size_t length);

// ---- Standard input, whole-file replacement, locks (the batch program's needs) ----

// Text input from the process's standard input, named "-" in reports. Closing the slot
// leaves the standard input open.
int fileOpenStandardInput(int slot);
// The process's standard output: a terminal or not, and the terminal's width in
// characters (0 when it is no terminal or does not tell).
bool fileStandardOutputIsTerminal();
int fileStandardOutputWidth();

// A replacement of the named file, as fileOpenOutput makes (platform/hostfile.h: a new
// file beside the target), for text or, with `records`, for records; but only fileCommit
// gives it the name: fileClose, fileAbandon and fileCloseAll throw it away, so that a
// program that fails part-way leaves the named file as it was.
int fileOpenReplacement(int slot, const char* name, bool records);
// Writes what is buffered, flushes the new file to the disk, renames it over the named
// file and closes the slot. With `onlyIfAbsent` the new file takes the name only if no
// file holds it by then: *taken tells (false: the slot is closed, its new file removed).
int fileCommit(int slot, bool onlyIfAbsent = false, bool* taken = nullptr);

// An exclusive advisory lock on the file open in the slot, held until the slot is closed;
// *locked is false when another process holds it (this one does not wait). A file system
// without locks lets the writer go on (*locked true). datafix's direction R takes it on
// its RANDOM target.
int fileTryLock(int slot, bool* locked);
// Room on the disk for the record file to grow to `records` records, taken now where the
// file system can, so that writing them later does not run out of space. The file's length
// is not changed: it grows as records are written.
int fileReserveRecords(int slot, int64_t records);
// Writes what is buffered and flushes the file to the disk; the slot stays open.
int fileSync(int slot);

// The last failure of this layer: its code (0 once an open began afresh), the program name
// of its file ("" when none), and the host's words for it ("a FIFO (named pipe), not a
// file"; "" when the code says it all).
int fileFailureCode();
const char* fileFailureName();
const char* fileFailureDetail();
