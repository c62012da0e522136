// Files: program names mapped onto the host, and buffered text and record access. What
// the host is asked goes through platform/hostfile.h: only regular files are opened, text
// output replaces its target whole, record writes leave whole records.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"
#include "platform/hooks.h"
#include "platform/hostfile.h"
#include "platform/platform.h"

namespace {

enum SlotMode { SLOT_CLOSED, SLOT_INPUT, SLOT_OUTPUT, SLOT_RECORD };

// How openSlot opens the host's file.
enum OpenHow {
  OPEN_PLAIN,
  OPEN_READ_ONLY_FALLBACK,  // a record file that is only read: for reading alone where it may not be written
  OPEN_STREAM,              // text input that may be a pipe too
  OPEN_REPLACING,           // a new file that replaces the target at fileCommit (`replace`)
  OPEN_STREAM_LITERAL,      // OPEN_STREAM, the name a host path taken as it is
};

constexpr int BUFFER_BYTES = 2730 * RECORD_LEN;  // 65,520: a whole number of records

struct FileSlot {
  SlotMode mode;
  int fd;
  char name[512];        // as the program named it (for reports)
  bool readOnly;         // a record file opened for reading only (writing was not allowed)
  ReplaceFile replace;   // fileOpenOutput: the new file that replaces the target at the close
  uint8_t buffer[BUFFER_BYTES];
  uint8_t original[BUFFER_BYTES];  // records: the window as the host holds it, once written
  bool originalKept;               // original holds the window (taken at its first write)
  // Text input: buffer[pos..len) not yet taken; atEnd once the host has no more.
  // Text output: buffer[0..len) not yet written.
  // Records: the window of the file at windowStart, len bytes valid from the host (the
  // rest zero); dirty bytes [dirtyLo, dirtyHi) to write back.
  int len, pos;
  bool atEnd;
  int64_t windowStart;
  bool windowLoaded;
  int dirtyLo, dirtyHi;
  bool transferred;      // the host has been asked to read or write since the open
  bool borrowed;               // the standard input: closing the slot leaves the fd open
  bool replacing;              // fileOpenReplacement: `replace`, committed by fileCommit alone
};

FileSlot gSlots[FILE_SLOTS];
int gFailureCode;
char gFailureName[512];
char gFailureDetail[160];
const char* gMapDetail = "";  // why mapFileName failed, when its code does not say it all

int failWithDetail(int code, const char* name, const char* detail) {
  gFailureCode = code;
  snprintf(gFailureName, sizeof gFailureName, "%s", name ? name : "");
  snprintf(gFailureDetail, sizeof gFailureDetail, "%s", detail ? detail : "");
  return code;
}

int failWith(int code, const char* name) { return failWithDetail(code, name, ""); }

int codeOfErrno(int err) { return hostCodeOfErrno(err); }

// A failure of the host: its code, and the host's words for it.
int failWithErrno(int err, const char* name) {
  int code = hostCodeOfErrno(err);
  return failWithDetail(code, name, hostFailureDetail());
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Finds `component` in folder `dir`: exactly first, then without regard to letter case.
// Writes the name found into `found`; false when there is none.
bool findInFolder(const char* dir, const char* component, char* found, size_t cap) {
  char path[PATH_MAX];
  int w = snprintf(path, sizeof path, "%s/%s", dir, component);
  if (w < 0 || static_cast<size_t>(w) >= sizeof path) return false;
  size_t len = strlen(component);
  if (len >= cap) return false;  // longer than any name a folder holds
  struct stat st;
  if (lstat(path, &st) == 0) {
    memcpy(found, component, len + 1);
    return true;
  }
  DIR* d = opendir(dir);
  if (!d) return false;
  bool ok = false;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, component) == 0) {
      snprintf(found, cap, "%s", e->d_name);
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

FileSlot* slotOf(int slot) {
  if (slot < 1 || slot >= FILE_SLOTS) return nullptr;
  return &gSlots[slot];
}

// A slot just opened on `fd`: nothing buffered, read or written yet, the fd its own to close.
void startSlot(FileSlot* f, SlotMode mode, int fd, const char* name) {
  f->mode = mode;
  f->fd = fd;
  snprintf(f->name, sizeof f->name, "%s", name);
  f->len = f->pos = 0;
  f->atEnd = false;
  f->windowStart = 0;
  f->windowLoaded = false;
  f->dirtyLo = f->dirtyHi = 0;
  f->transferred = false;
  f->borrowed = false;
  f->readOnly = false;
  f->replacing = false;
}

// The first read or write of an open file can block (a network file system, a device):
// the screen is brought up to date before it. Later transfers leave it to the frames of
// the step boundaries.
void beforeTransfer(FileSlot* f) {
  if (f->transferred) return;
  f->transferred = true;
  presentBeforeBlocking();
}

}  // namespace

// The path a mapping tried when it failed: the folder reached so far, then the rest of the
// name as the program spelled it, with "/" for every run of separators.
static void writeTried(char* out, size_t capacity, const char* dir, const char* rest) {
  if (capacity == 0) return;
  size_t w = 0;
  auto put = [&](char c) {
    if (w + 1 < capacity) out[w++] = c;
  };
  for (const char* d = dir; *d; d++) put(*d);
  bool separator = true;  // a "/" goes before the first component of the rest
  for (const char* r = rest; *r; r++) {
    if (isSeparator(*r)) {
      separator = true;
      continue;
    }
    if (separator) put('/');
    separator = false;
    put(*r);
  }
  if (!*rest) put('/');  // the name ended in a separator (or was the root)
  out[w] = 0;
}

int mapFileName(const char* name, bool creating, char* hostPath, size_t capacity) {
  gMapDetail = "";
  if (capacity > 0) hostPath[0] = 0;
  if (!name[0]) {
    gMapDetail = "the file name is empty";
    return FAIL_BAD_FILE_NAME;
  }
  const char* p = name;
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') p += 2;
  else if (p[0] == ':') p += 1;

  char dir[PATH_MAX];
  if (isSeparator(*p)) {
    snprintf(dir, sizeof dir, "%s", "");  // the root: components are appended as "/x"
  } else {
    snprintf(dir, sizeof dir, "%s", ".");
  }
  // Split into components; every one but the last must be a folder. A failure leaves the
  // path tried in hostPath, from `rest` (the component in hand) on as the program spelled it.
  auto tried = [&](int code, const char* rest) {
    writeTried(hostPath, capacity, dir, rest);
    return code;
  };
  char component[PATH_MAX];
  for (;;) {
    while (isSeparator(*p)) p++;
    const char* rest = p;
    size_t n = 0;
    while (p[n] && !isSeparator(p[n])) n++;
    if (n >= sizeof component) return tried(FAIL_BAD_FILE_NAME, rest);
    memcpy(component, p, n);
    component[n] = 0;
    p += n;
    bool last = true;
    for (const char* q = p; *q; q++)
      if (!isSeparator(*q)) { last = false; break; }
    const char* parent = dir[0] ? dir : "/";
    // The name ends in a separator: no file named.
    if (n == 0) return tried(FAIL_BAD_FILE_NAME, rest);
    char found[NAME_MAX + 1];
    bool dots = strcmp(component, ".") == 0 || strcmp(component, "..") == 0;
    if (dots) memcpy(found, component, n + 1);
    bool exists = dots || findInFolder(parent, component, found, sizeof found);
    if (!last) {
      if (!exists) return tried(FAIL_PATH_NOT_FOUND, rest);
      size_t used = strlen(dir);
      if (used + 1 + strlen(found) + 1 > sizeof dir) return tried(FAIL_BAD_FILE_NAME, rest);
      snprintf(dir + used, sizeof dir - used, "/%s", found);
      struct stat st;
      if (stat(dir[0] ? dir : "/", &st) != 0 && errno == ELOOP) {
        gMapDetail = "a loop of symbolic links";
        dir[used] = 0;
        return tried(FAIL_PATH_ACCESS, rest);
      }
      if (stat(dir[0] ? dir : "/", &st) != 0 || !S_ISDIR(st.st_mode)) {
        dir[used] = 0;
        return tried(FAIL_PATH_NOT_FOUND, rest);
      }
      continue;
    }
    if (!exists && !creating) return tried(FAIL_FILE_NOT_FOUND, rest);
    int w = snprintf(hostPath, capacity, "%s/%s", dir, exists ? found : component);
    if (w < 0 || static_cast<size_t>(w) >= capacity) return tried(FAIL_BAD_FILE_NAME, rest);
    return 0;
  }
}

void fileHostPath(const char* name, char* hostPath, size_t capacity) {
  mapFileName(name ? name : "", true, hostPath, capacity);
}

static int openSlot(int slot, const char* name, SlotMode mode, OpenHow how = OPEN_PLAIN) {
  FileSlot* f = slotOf(slot);
  if (!f) return failWith(FAIL_BAD_FILE_NUMBER, name);
  if (f->mode != SLOT_CLOSED) return failWith(FAIL_FILE_ALREADY_OPEN, name);
  gFailureCode = 0;  // a report names the failure of this open, not an earlier one
  presentBeforeBlocking();  // looking the name up and opening can block
  if (int e = hookOperation(HOOK_OPEN)) return failWith(e, name);
  char host[PATH_MAX];
  if (how == OPEN_STREAM_LITERAL) {
    if (snprintf(host, sizeof host, "%s", name) >= static_cast<int>(sizeof host))
      return failWithDetail(FAIL_BAD_FILE_NAME, name, "the name is too long");
    if (!name[0]) return failWithDetail(FAIL_BAD_FILE_NAME, name, "the file name is empty");
    how = OPEN_STREAM;
    // A missing folder on the way is told apart from a missing file, as the mapping tells it.
    struct stat st;
    if (lstat(host, &st) != 0 && errno == ENOENT) {
      char folder[PATH_MAX];
      snprintf(folder, sizeof folder, "%s", host);
      char* sep = strrchr(folder, '/');
      if (sep && sep != folder) {
        *sep = 0;
        if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return failWith(FAIL_PATH_NOT_FOUND, name);
      }
    }
  } else if (int e = mapFileName(name, mode != SLOT_INPUT, host, sizeof host)) {
    return failWithDetail(e, name, gMapDetail);
  }
  if (int e = hookOpenPath(host)) return failWith(e, name);
  int fd = -1;
  bool readOnly = false;
  int e = 0;
  if (how != OPEN_REPLACING && mode == SLOT_INPUT) {
    e = hostOpenRegular(host, how == OPEN_STREAM ? HOST_READ_STREAM : HOST_READ, false, &fd, nullptr);
  } else if (how != OPEN_REPLACING && mode == SLOT_RECORD) {
    e = hostOpenRegular(host, how == OPEN_READ_ONLY_FALLBACK ? HOST_READ_WRITE_OR_READ : HOST_READ_WRITE, true, &fd,
                        &readOnly);
  } else {
    e = replaceOpen(&f->replace, host);
    fd = f->replace.fd;
  }
  if (e) return failWithDetail(e, name, hostFailureDetail());
  startSlot(f, mode, fd, name);
  f->readOnly = readOnly;
  f->replacing = how == OPEN_REPLACING;
  return 0;
}

int fileOpenInput(int slot, const char* name) { return openSlot(slot, name, SLOT_INPUT); }
int fileOpenInputStream(int slot, const char* name) { return openSlot(slot, name, SLOT_INPUT, OPEN_STREAM); }
int fileOpenInputPath(int slot, const char* path) { return openSlot(slot, path, SLOT_INPUT, OPEN_STREAM_LITERAL); }
int fileOpenOutput(int slot, const char* name) { return openSlot(slot, name, SLOT_OUTPUT); }
int fileOpenRecord(int slot, const char* name) { return openSlot(slot, name, SLOT_RECORD); }
int fileOpenRecordReading(int slot, const char* name) { return openSlot(slot, name, SLOT_RECORD, OPEN_READ_ONLY_FALLBACK); }

static int fillInput(FileSlot* f) {
  beforeTransfer(f);
  if (int e = hookOperation(HOOK_READ)) return failWith(e, f->name);
  ssize_t got;
  do got = read(f->fd, f->buffer, sizeof f->buffer);
  while (got < 0 && errno == EINTR);
  if (got < 0) return failWithErrno(errno, f->name);
  f->len = static_cast<int>(got);
  f->pos = 0;
  if (got == 0) f->atEnd = true;
  return 0;
}

int fileInputSpan(int slot, const uint8_t** data, int* len) {
  FileSlot* f = slotOf(slot);
  if (!f || f->mode != SLOT_INPUT) return failWith(FAIL_BAD_FILE_MODE, f ? f->name : "");
  if (f->pos >= f->len && !f->atEnd)
    if (int e = fillInput(f)) return e;
  *data = f->buffer + f->pos;
  *len = f->len - f->pos;
  return 0;
}

void fileConsume(int slot, int n) {
  FileSlot* f = slotOf(slot);
  if (!f || f->mode != SLOT_INPUT || n < 0) return;
  f->pos = n > f->len - f->pos ? f->len : f->pos + n;
}

// Text output, into the new file of the slot.
static int writeText(FileSlot* f, const uint8_t* data, size_t n) {
  beforeTransfer(f);
  if (int e = hookOperation(HOOK_WRITE)) return failWith(e, f->name);
  int cutCode = 0;
  size_t allowed = hookWriteCut(&cutCode);  // an injected disk that fills up part-way
  while (n > 0) {
    if (allowed == 0) return failWith(cutCode, f->name);
    ssize_t w = write(f->fd, data, n < allowed ? n : allowed);
    if (w < 0) {
      if (errno == EINTR) continue;
      return failWithErrno(errno, f->name);
    }
    if (w == 0) return failWithErrno(ENOSPC, f->name);
    data += w;
    n -= static_cast<size_t>(w);
    if (allowed != SIZE_MAX) allowed -= static_cast<size_t>(w);
  }
  return 0;
}

// A write of records that the host cut short (a disk that filled up) can have stored part
// of a record. That record gets back what it held, and a file that grew ends at a record
// again, so the file holds whole records only: each one as it was, or as written.
static void keepWholeRecords(FileSlot* f, int64_t cut, int64_t oldSize) {
  int64_t recordStart = cut - cut % RECORD_LEN;
  if (recordStart == cut) return;
  int64_t restoreEnd = cut < oldSize ? cut : oldSize;
  if (recordStart < restoreEnd) {
    const uint8_t* old = f->original + (recordStart - f->windowStart);
    ssize_t w = pwrite(f->fd, old, static_cast<size_t>(restoreEnd - recordStart), static_cast<off_t>(recordStart));
    (void)w;  // the bytes lie where the host has just stored bytes: this write needs no space
  }
  if (cut > oldSize && ftruncate(f->fd, static_cast<off_t>(recordStart > oldSize ? recordStart : oldSize)) != 0) {
    // Nothing else can be done; the record past the old end holds a part of its new bytes.
  }
}

// Writes the window's bytes [lo, hi) (whole records) to the host.
static int writeRecords(FileSlot* f, int lo, int hi) {
  beforeTransfer(f);
  if (int e = hookOperation(HOOK_WRITE)) return failWith(e, f->name);
  if (f->readOnly) return failWith(FAIL_PERMISSION_DENIED, f->name);
  struct stat st;
  int64_t oldSize = fstat(f->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  int cutCode = 0;
  size_t allowed = hookWriteCut(&cutCode);  // an injected disk that fills up part-way
  int done = lo;
  while (done < hi) {
    if (allowed == 0) {
      keepWholeRecords(f, f->windowStart + done, oldSize);
      return failWith(cutCode, f->name);
    }
    size_t want = static_cast<size_t>(hi - done);
    ssize_t w = pwrite(f->fd, f->buffer + done, want < allowed ? want : allowed, static_cast<off_t>(f->windowStart + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int err = w < 0 ? errno : ENOSPC;
      keepWholeRecords(f, f->windowStart + done, oldSize);
      return failWithErrno(err, f->name);
    }
    done += static_cast<int>(w);
    if (allowed != SIZE_MAX) allowed -= static_cast<size_t>(w);
  }
  f->originalKept = false;  // the next write keeps the window as it now is on the host
  return 0;
}

int fileWriteText(int slot, const char* data, int len) {
  FileSlot* f = slotOf(slot);
  if (!f || f->mode != SLOT_OUTPUT) return failWith(FAIL_BAD_FILE_MODE, f ? f->name : "");
  while (len > 0) {
    if (f->len == BUFFER_BYTES) {
      if (int e = writeText(f, f->buffer, static_cast<size_t>(f->len))) return e;
      f->len = 0;
    }
    int n = BUFFER_BYTES - f->len;
    if (n > len) n = len;
    memcpy(f->buffer + f->len, data, static_cast<size_t>(n));
    f->len += n;
    data += n;
    len -= n;
  }
  return 0;
}

static int flushWindow(FileSlot* f) {
  if (f->dirtyHi > f->dirtyLo) {
    if (int e = writeRecords(f, f->dirtyLo, f->dirtyHi)) return e;
  }
  f->dirtyLo = f->dirtyHi = 0;
  return 0;
}

// Brings the window holding byte `offset` into the buffer.
static int loadWindow(FileSlot* f, int64_t offset) {
  int64_t start = offset - offset % BUFFER_BYTES;
  if (f->windowLoaded && f->windowStart == start) return 0;
  if (int e = flushWindow(f)) return e;
  f->windowLoaded = false;
  beforeTransfer(f);
  if (int e = hookOperation(HOOK_READ)) return failWith(e, f->name);
  int got = 0;
  while (got < BUFFER_BYTES) {
    ssize_t r = pread(f->fd, f->buffer + got, static_cast<size_t>(BUFFER_BYTES - got), static_cast<off_t>(start + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return failWithErrno(errno, f->name);
    }
    if (r == 0) break;
    got += static_cast<int>(r);
  }
  memset(f->buffer + got, 0, static_cast<size_t>(BUFFER_BYTES - got));
  f->originalKept = false;
  f->windowStart = start;
  f->windowLoaded = true;
  return 0;
}

// Record numbers far past any real file (2^40 records) are refused as bad record numbers.
static constexpr int64_t MAX_RECORD = int64_t{1} << 40;

int fileReadRecord(int slot, int64_t n, uint8_t out[RECORD_LEN]) {
  FileSlot* f = slotOf(slot);
  if (!f || f->mode != SLOT_RECORD) return failWith(FAIL_BAD_FILE_MODE, f ? f->name : "");
  if (n < 1 || n > MAX_RECORD) return failWith(FAIL_BAD_RECORD_NUMBER, f->name);
  int64_t offset = (n - 1) * RECORD_LEN;
  if (int e = loadWindow(f, offset)) return e;
  memcpy(out, f->buffer + (offset - f->windowStart), RECORD_LEN);
  return 0;
}

int fileWriteRecord(int slot, int64_t n, const uint8_t in[RECORD_LEN]) {
  FileSlot* f = slotOf(slot);
  if (!f || f->mode != SLOT_RECORD) return failWith(FAIL_BAD_FILE_MODE, f ? f->name : "");
  if (n < 1 || n > MAX_RECORD) return failWith(FAIL_BAD_RECORD_NUMBER, f->name);
  int64_t offset = (n - 1) * RECORD_LEN;
  if (int e = loadWindow(f, offset)) return e;
  int at = static_cast<int>(offset - f->windowStart);
  if (!f->originalKept) {
    // What the host holds, for a write that the disk cuts short (keepWholeRecords); a
    // reader never pays for it.
    memcpy(f->original, f->buffer, sizeof f->original);
    f->originalKept = true;
  }
  memcpy(f->buffer + at, in, RECORD_LEN);
  if (f->dirtyHi == f->dirtyLo) {
    f->dirtyLo = at;
    f->dirtyHi = at + RECORD_LEN;
  } else {
    if (at < f->dirtyLo) f->dirtyLo = at;
    if (at + RECORD_LEN > f->dirtyHi) f->dirtyHi = at + RECORD_LEN;
  }
  return 0;
}

int fileClose(int slot) {
  FileSlot* f = slotOf(slot);
  if (!f) return failWith(FAIL_BAD_FILE_NUMBER, "");
  if (f->mode == SLOT_CLOSED) return 0;
  presentBeforeBlocking();  // the flush and the close can block
  int e = 0;
  if (f->replacing) {
    // Not committed: the new file goes, the named file was never touched.
    replaceAbandon(&f->replace);
    f->mode = SLOT_CLOSED;
    f->fd = -1;
    f->replacing = false;
    return 0;
  }
  if (f->mode == SLOT_OUTPUT && !f->borrowed) {
    // The new file replaces the target only once all of it is on the disk.
    e = f->len > 0 ? writeText(f, f->buffer, static_cast<size_t>(f->len)) : 0;
    f->len = 0;
    if (!e) {
      if (int c = hookOperation(HOOK_CLOSE)) e = failWith(c, f->name);
    }
    if (!e) {
      if (int c = replaceCommit(&f->replace)) e = failWithDetail(c, f->name, hostFailureDetail());
    } else {
      replaceAbandon(&f->replace);
    }
    f->mode = SLOT_CLOSED;
    f->fd = -1;
    return e;
  }
  if (f->mode == SLOT_RECORD) e = flushWindow(f);
  int c = hookOperation(HOOK_CLOSE);
  if (!f->borrowed && close(f->fd) != 0 && c == 0) c = codeOfErrno(errno);
  f->mode = SLOT_CLOSED;
  f->fd = -1;
  f->borrowed = false;
  if (e) return e;
  if (c) return failWith(c, f->name);
  return 0;
}

int fileCloseAll() {
  int first = 0;
  for (int s = 1; s < FILE_SLOTS; s++) {
    int e = fileClose(s);
    if (e && !first) first = e;
  }
  return first;
}

void fileAbandon(int slot) {
  FileSlot* f = slotOf(slot);
  if (!f || f->mode == SLOT_CLOSED) return;
  if (f->mode != SLOT_OUTPUT || f->replacing || f->borrowed) {
    fileClose(slot);  // a replacement not committed is thrown away by the close
    return;
  }
  replaceAbandon(&f->replace);
  f->mode = SLOT_CLOSED;
  f->fd = -1;
  f->len = 0;
}

void fileAbandonAll() {
  for (int s = 1; s < FILE_SLOTS; s++) fileAbandon(s);
}

void fileAbandonFromSignal() { replaceAbandonAllNow(); }

int fileCheckName(const char* name, size_t length) {
  if (length == 0) return failWithDetail(FAIL_BAD_FILE_NAME, "", "the file name is empty");
  if (!memchr(name, 0, length)) return 0;
  // Named with its NUL bytes written out, as the report shows every byte that is no text.
  char shown[sizeof gFailureName];
  size_t w = 0;
  for (size_t i = 0; i < length && w + 5 < sizeof shown; i++) {
    if (name[i]) shown[w++] = name[i];
    else w += static_cast<size_t>(snprintf(shown + w, sizeof shown - w, "\\x00"));
  }
  shown[w] = 0;
  return failWithDetail(FAIL_BAD_FILE_NAME, shown, "the name holds a NUL byte");
}

int fileSame(const char* a, const char* b, bool* same) {
  char pa[PATH_MAX], pb[PATH_MAX];
  *same = false;
  presentBeforeBlocking();  // looking names up can block
  if (int e = mapFileName(a, true, pa, sizeof pa)) return failWith(e, a);
  if (int e = mapFileName(b, true, pb, sizeof pb)) return failWith(e, b);
  struct stat sa, sb;
  bool ea = stat(pa, &sa) == 0, eb = stat(pb, &sb) == 0;
  if (ea && eb) {
    *same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return 0;
  }
  if (ea != eb) return 0;
  // Neither exists yet: the same folder and a name that differs at most in letter case.
  char* sepA = strrchr(pa, '/');
  char* sepB = strrchr(pb, '/');
  *sepA = 0;
  *sepB = 0;
  struct stat da, db;
  if (stat(pa[0] ? pa : "/", &da) != 0 || stat(pb[0] ? pb : "/", &db) != 0) return 0;
  *same = da.st_dev == db.st_dev && da.st_ino == db.st_ino && strcasecmp(sepA + 1, sepB + 1) == 0;
  return 0;
}

int fileOpenStandardInput(int slot) {
  FileSlot* f = slotOf(slot);
  if (!f) return failWith(FAIL_BAD_FILE_NUMBER, "-");
  if (f->mode != SLOT_CLOSED) return failWith(FAIL_FILE_ALREADY_OPEN, "-");
  presentBeforeBlocking();  // reading the standard input can block
  if (int e = hookOperation(HOOK_OPEN)) return failWith(e, "-");
  startSlot(f, SLOT_INPUT, STDIN_FILENO, "-");
  f->borrowed = true;
  return 0;
}

bool fileStandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

int fileStandardOutputWidth() {
  struct winsize ws;
  if (!fileStandardOutputIsTerminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

namespace {

int flushSlot(FileSlot* f) {
  if (f->mode == SLOT_OUTPUT && f->len > 0) {
    if (int e = writeText(f, f->buffer, static_cast<size_t>(f->len))) return e;
    f->len = 0;
  }
  if (f->mode == SLOT_RECORD) return flushWindow(f);
  return 0;
}

int syncFd(FileSlot* f) {
  while (fsync(f->fd) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) break;  // nothing to flush to (a pipe, a special file)
    return failWith(codeOfErrno(errno), f->name);
  }
  return 0;
}

}  // namespace

int fileOpenReplacement(int slot, const char* name, bool records) {
  return openSlot(slot, name, records ? SLOT_RECORD : SLOT_OUTPUT, OPEN_REPLACING);
}

int fileCommit(int slot, bool onlyIfAbsent, bool* taken) {
  FileSlot* f = slotOf(slot);
  if (!f || !f->replacing) return failWith(FAIL_BAD_FILE_MODE, f ? f->name : "");
  if (taken) *taken = false;
  presentBeforeBlocking();  // the flush, the sync and the rename can block
  int e = flushSlot(f);
  if (!e) {
    if (int c = hookOperation(HOOK_CLOSE)) e = failWith(c, f->name);
  }
  if (!e) {
    int c = onlyIfAbsent ? replaceCommitIfAbsent(&f->replace, taken) : replaceCommit(&f->replace);
    if (c) e = failWithDetail(c, f->name, hostFailureDetail());
    else if (taken && !onlyIfAbsent) *taken = true;
  } else {
    replaceAbandon(&f->replace);
  }
  f->fd = -1;
  f->mode = SLOT_CLOSED;
  f->replacing = false;
  return e;
}

int fileTryLock(int slot, bool* locked) {
  FileSlot* f = slotOf(slot);
  *locked = false;
  if (!f || f->mode == SLOT_CLOSED) return failWith(FAIL_BAD_FILE_MODE, f ? f->name : "");
  bool inUse = false;
  if (int e = hostLockExclusive(f->fd, &inUse)) return failWithDetail(e, f->name, hostFailureDetail());
  *locked = !inUse;
  return 0;
}

int fileReserveRecords(int slot, int64_t records) {
  FileSlot* f = slotOf(slot);
  if (!f || f->mode != SLOT_RECORD) return failWith(FAIL_BAD_FILE_MODE, f ? f->name : "");
  if (records < 0 || records > MAX_RECORD) return failWith(FAIL_BAD_RECORD_NUMBER, f->name);
  beforeTransfer(f);
  if (int e = hookOperation(HOOK_WRITE)) return failWith(e, f->name);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return failWith(codeOfErrno(errno), f->name);
  off_t want = static_cast<off_t>(records * RECORD_LEN);
  if (want <= st.st_size) return 0;
#ifdef FALLOC_FL_KEEP_SIZE
  while (fallocate(f->fd, FALLOC_FL_KEEP_SIZE, st.st_size, want - st.st_size) != 0) {
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) break;  // no way to reserve here
    return failWith(codeOfErrno(errno), f->name);
  }
#endif
  return 0;
}

int fileSync(int slot) {
  FileSlot* f = slotOf(slot);
  if (!f || f->mode == SLOT_CLOSED) return failWith(FAIL_BAD_FILE_MODE, f ? f->name : "");
  presentBeforeBlocking();  // the flush and the sync can block
  if (int e = flushSlot(f)) return e;
  return syncFd(f);
}

const char* fileFailureName() { return gFailureName; }
int fileFailureCode() { return gFailureCode; }
const char* fileFailureDetail() { return gFailureDetail; }
