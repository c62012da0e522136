#pragma once
// Host files opened and written so that nothing blocks, nothing is lost and nothing is
// left half done. The file slots of files.h are built on these; a program that writes
// host files of its own (boxfolio's import) uses them directly.
//
//   hostOpenRegular    opens only a regular file: a FIFO, a device or a folder is refused
//                      before anything could block on it, with the kind named.
//   ReplaceFile        a file written whole: the bytes go into a new file beside the
//                      target, which only its owner can open while it is written; replaceCommit
//                      gives it the target's owner, group, extended attributes (the ACLs among
//                      them) and mode, flushes it to the disk and renames it over the target.
//                      The target is at every moment the old file or the whole new one. A
//                      signal that ends the program removes the new file
//                      (replaceAbandonAllNow); the leftover of a killed writer is found by its
//                      name, its owner and its lock and removed by the next replaceOpen of
//                      the same target.
//                      Where a rename would lose what the target is (a file of several links,
//                      an owner or group this user cannot give, a folder this user may not
//                      write, a mount point, attributes that cannot be copied), the bytes are
//                      gathered aside and written into the target itself at the commit, its
//                      room taken first so that a full disk refuses the write before any byte
//                      changes; replaceInPlaceReason tells why.
//   hostLockExclusive  the advisory lock (flock) of a writer that updates a file in place,
//                      so that two writers never interleave.
//
// Every function returns a failure code (0 when it worked); hostFailureDetail then says in a
// few words what the host found ("a FIFO, not a file", "a loop of symbolic links").
#include <climits>

// The failure code of an errno value (ENOENT 53, ENOSPC 61, EACCES 70, ELOOP 75, ...); also
// sets the detail for the kinds the code alone does not name.
int hostCodeOfErrno(int err);
// The words of the last failure of these functions ("" when they add nothing).
const char* hostFailureDetail();

enum HostAccess {
  HOST_READ,                 // read only
  HOST_READ_STREAM,          // read only, a pipe, FIFO or character device too (a folder not)
  HOST_READ_WRITE,           // read and write
  HOST_READ_WRITE_OR_READ,   // read and write, or read only where writing is not allowed
};

// Opens path for the access; create: a missing file is created (not with HOST_READ). A
// path that exists and is not a regular file is refused with FAIL_PATH_ACCESS without
// being opened. *readOnly (may be null) tells whether HOST_READ_WRITE_OR_READ fell back.
int hostOpenRegular(const char* path, HostAccess access, bool create, int* fd, bool* readOnly);

// A file being written whole in place of `target`.
struct ReplaceFile {
  int fd;                    // the new file, open for writing; -1 when none
  int registry;              // its entry in the table the signal handlers clear
  char target[PATH_MAX];     // the file it will replace (symbolic links resolved, a dangling one too)
  char partial[PATH_MAX];    // the new file, in the target's folder ("" when the bytes are gathered aside)
  int targetFd;              // in place: the target, open for writing; else -1
  bool existed;              // the target was there at replaceOpen
  unsigned mode;             // its permission bits (the ones a new file gets when it was not there)
  unsigned uid, gid;         // its owner and group
  char inPlace[96];          // why the target is written in place ("" when it is replaced)
};

// Starts a new file for target (which must be a regular file or missing).
int replaceOpen(ReplaceFile* r, const char* target);
// Flushes the new file to the disk and renames it over the target. On a failure the new
// file is removed and the target stays as it was.
int replaceCommit(ReplaceFile* r);
// The same, but the new file takes the target's name only if no file holds it by then:
// *taken tells (false: the new file is removed, the file that took the name stays).
int replaceCommitIfAbsent(ReplaceFile* r, bool* taken);
// Removes the new file; the target stays as it was.
void replaceAbandon(ReplaceFile* r);
// Why the last commit wrote its target in place ("it has 2 links"), "" when it renamed a new
// file over it.
const char* replaceInPlaceReason();
// Removes every new file not yet committed. Async-signal-safe: for the handlers of the
// signals that end the program.
void replaceAbandonAllNow();
// Whether a name in a folder is a new file of a ReplaceFile (a leftover, when its writer
// is gone).
bool replacePartialName(const char* name);

// Takes the exclusive advisory lock of fd without waiting. *inUse: another open file holds
// it (the caller tells the user the file is in use). A file system without locks lets the
// writer go on unlocked. The lock goes with the file's close.
int hostLockExclusive(int fd, bool* inUse);
