// Host files opened only when they are regular files, written whole through a new file
// and a rename, and locked for writers that update in place.
#include "platform/hostfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"

namespace {

char gDetail[160];

int fail(int code, const char* detail) {
  snprintf(gDetail, sizeof gDetail, "%s", detail ? detail : "");
  return code;
}

// What a path that is not a regular file is.
int refuseKind(mode_t mode) {
  if (S_ISDIR(mode)) return fail(FAIL_PATH_ACCESS, "a folder, not a file");
  if (S_ISFIFO(mode)) return fail(FAIL_PATH_ACCESS, "a FIFO (named pipe), not a file");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return fail(FAIL_PATH_ACCESS, "a device, not a file");
  if (S_ISSOCK(mode)) return fail(FAIL_PATH_ACCESS, "a socket, not a file");
  return fail(FAIL_PATH_ACCESS, "not a regular file");
}

// New files beside their targets: ".<target name>.pf-partial.<pid>". The table below holds
// the ones this process has not yet committed, for the signal handlers.
constexpr char PARTIAL_MARK[] = ".pf-partial.";
constexpr int REGISTRY_SIZE = 8;
char gRegistry[REGISTRY_SIZE][PATH_MAX];
volatile sig_atomic_t gRegistryUsed[REGISTRY_SIZE];

int registerPartial(const char* path) {
  for (int i = 0; i < REGISTRY_SIZE; i++) {
    if (gRegistryUsed[i]) continue;
    snprintf(gRegistry[i], sizeof gRegistry[i], "%s", path);
    gRegistryUsed[i] = 1;
    return i;
  }
  return -1;
}

void unregisterPartial(int i) {
  if (i >= 0 && i < REGISTRY_SIZE) gRegistryUsed[i] = 0;
}

// The pid a partial name ends with; 0 when the name is no partial name.
long partialPid(const char* name) {
  if (name[0] != '.') return 0;
  const char* mark = strstr(name, PARTIAL_MARK);
  if (!mark) return 0;
  const char* digits = mark + sizeof PARTIAL_MARK - 1;
  if (*digits < '1' || *digits > '9') return 0;
  char* end = nullptr;
  long pid = strtol(digits, &end, 10);
  return *end == 0 && pid > 0 ? pid : 0;
}

// Removes the leftovers of writers that are gone: a partial file whose process no longer
// exists and that no one holds locked. (A writer takes the lock right after it creates the
// file, and its process exists as long as it writes.)
void removeLeftovers(const char* folder) {
  DIR* d = opendir(folder);
  if (!d) return;
  int dfd = dirfd(d);
  while (struct dirent* e = readdir(d)) {
    long pid = partialPid(e->d_name);
    if (pid == 0 || pid == static_cast<long>(getpid())) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dfd, e->d_name, 0);
    close(fd);
  }
  closedir(d);
}

}  // namespace

int hostCodeOfErrno(int err) {
  gDetail[0] = 0;
  switch (err) {
    case ENOENT: return FAIL_FILE_NOT_FOUND;
    case ENOTDIR: return FAIL_PATH_NOT_FOUND;
    case EACCES: case EPERM: return FAIL_PERMISSION_DENIED;
    case EROFS: return fail(FAIL_PERMISSION_DENIED, "a read-only file system");
    case ETXTBSY: return fail(FAIL_PERMISSION_DENIED, "the file is in use");
    case ENOSPC: case EDQUOT: return FAIL_DISK_FULL;
    case EFBIG: return fail(FAIL_DISK_FULL, "the file would be too large");
    case EISDIR: return fail(FAIL_PATH_ACCESS, "a folder, not a file");
    case ELOOP: return fail(FAIL_PATH_ACCESS, "a loop of symbolic links");
    case ENXIO: case ENODEV: return fail(FAIL_PATH_ACCESS, "a device, not a file");
    case EMFILE: case ENFILE: return FAIL_TOO_MANY_FILES;
    case ENAMETOOLONG: return fail(FAIL_BAD_FILE_NAME, "the name is too long");
    case ENOMEM: return FAIL_OUT_OF_MEMORY;
    default: return fail(FAIL_DEVICE_IO, strerror(err));
  }
}

const char* hostFailureDetail() { return gDetail; }

int hostOpenRegular(const char* path, HostAccess access, bool create, int* fdOut, bool* readOnly) {
  gDetail[0] = 0;
  *fdOut = -1;
  if (readOnly) *readOnly = false;
  // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device
  // can do anything.
  // A stream (a batch program's input named on its command line) may be a pipe: it is
  // read as it comes, blocking as any reader of a pipe does.
  const bool stream = access == HOST_READ_STREAM;
  auto usable = [stream](mode_t mode) { return S_ISREG(mode) || (stream && (S_ISFIFO(mode) || S_ISCHR(mode))); };
  struct stat st;
  if (stat(path, &st) == 0) {
    if (!usable(st.st_mode)) return refuseKind(st.st_mode);
  } else if (errno != ENOENT || !create || access == HOST_READ || stream) {
    return hostCodeOfErrno(errno);
  }
  // O_NONBLOCK as well: should the path become a FIFO meanwhile, the open does not wait.
  const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int flags = common | (access == HOST_READ || stream ? O_RDONLY : O_RDWR);
  if (create && access != HOST_READ) flags |= O_CREAT;
  int fd = open(path, flags, 0666);
  if (fd < 0 && access == HOST_READ_WRITE_OR_READ && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    int denied = errno;
    fd = open(path, common | O_RDONLY);
    if (fd < 0) errno = denied;  // no file to read either: the failure is the first one
    else if (readOnly) *readOnly = true;
  }
  if (fd < 0) return hostCodeOfErrno(errno);
  if (fstat(fd, &st) != 0 || !usable(st.st_mode)) {
    int code = fstat(fd, &st) != 0 ? hostCodeOfErrno(errno) : refuseKind(st.st_mode);
    close(fd);
    return code;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *fdOut = fd;
  return 0;
}

bool replacePartialName(const char* name) { return partialPid(name) != 0; }

int replaceOpen(ReplaceFile* r, const char* target) {
  gDetail[0] = 0;
  r->fd = -1;
  r->registry = -1;
  r->partial[0] = 0;
  // The file a symbolic link names is the one replaced, as writing through the link would.
  struct stat st;
  bool exists = stat(target, &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return refuseKind(st.st_mode);
    // A file the user may not write stays as it is, though its folder would let a new file
    // take its name: replacing it is writing it.
    if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return hostCodeOfErrno(errno);
    if (!realpath(target, r->target)) return hostCodeOfErrno(errno);
  } else if (errno != ENOENT) {
    return hostCodeOfErrno(errno);
  } else if (snprintf(r->target, sizeof r->target, "%s", target) >= static_cast<int>(sizeof r->target)) {
    return fail(FAIL_BAD_FILE_NAME, "the name is too long");
  }
  // The folder and the name of the target.
  char folder[PATH_MAX];
  snprintf(folder, sizeof folder, "%s", r->target);
  const char* base = strrchr(r->target, '/');
  base = base ? base + 1 : r->target;
  char* sep = strrchr(folder, '/');
  if (!sep) snprintf(folder, sizeof folder, "%s", ".");
  else if (sep == folder) sep[1] = 0;
  else *sep = 0;
  removeLeftovers(folder);

  // ".<name>.pf-partial.<pid>", or ".pf-partial.<pid>" for a name too long to take it.
  const char* slash = strcmp(folder, "/") == 0 ? "" : "/";
  long pid = static_cast<long>(getpid());
  bool longName = strlen(base) + 32 > NAME_MAX;
  int n = longName ? snprintf(r->partial, sizeof r->partial, "%s%s%s%ld", folder, slash, PARTIAL_MARK, pid)
                   : snprintf(r->partial, sizeof r->partial, "%s%s.%s%s%ld", folder, slash, base, PARTIAL_MARK, pid);
  if (n < 0 || n >= static_cast<int>(sizeof r->partial)) return fail(FAIL_BAD_FILE_NAME, "the name is too long");

  // Registered before it exists, so that no moment passes in which a signal would leave it.
  r->registry = registerPartial(r->partial);
  unlink(r->partial);  // one of this process's own, from a writer it never finished
  // Read and write: a record file is read back window by window while it is written.
  int fd = open(r->partial, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    int code = hostCodeOfErrno(errno);
    unregisterPartial(r->registry);
    r->registry = -1;
    r->partial[0] = 0;
    return code;
  }
  flock(fd, LOCK_EX | LOCK_NB);  // the mark of a live writer (see removeLeftovers)
  if (exists) {
    // The new file takes the old one's permissions and, where allowed, its owner.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
    fchmod(fd, st.st_mode & 07777);
  }
  r->fd = fd;
  return 0;
}

void replaceAbandon(ReplaceFile* r) {
  if (r->fd >= 0) close(r->fd);
  r->fd = -1;
  if (r->partial[0]) unlink(r->partial);
  r->partial[0] = 0;
  unregisterPartial(r->registry);
  r->registry = -1;
}

// Flushes the new file to the disk and closes it; gives it the target's name by a rename,
// or (onlyIfAbsent) by a link that fails when the name is taken (*taken false then).
static int commitPartial(ReplaceFile* r, bool onlyIfAbsent, bool* taken) {
  gDetail[0] = 0;
  if (taken) *taken = false;
  if (r->fd < 0) return fail(FAIL_BAD_FILE_MODE, "");
  if (fsync(r->fd) != 0 && errno != EINVAL) {
    int code = hostCodeOfErrno(errno);
    replaceAbandon(r);
    return code;
  }
  int closed = close(r->fd);
  int closeErr = errno;
  r->fd = -1;
  if (closed != 0 && closeErr != EINTR) {
    int code = hostCodeOfErrno(closeErr);
    replaceAbandon(r);
    return code;
  }
  if (onlyIfAbsent) {
    if (link(r->partial, r->target) != 0) {
      int err = errno;
      replaceAbandon(r);
      return err == EEXIST ? 0 : hostCodeOfErrno(err);
    }
    unlink(r->partial);
  } else if (rename(r->partial, r->target) != 0) {
    int code = hostCodeOfErrno(errno);
    replaceAbandon(r);
    return code;
  }
  if (taken) *taken = true;
  unregisterPartial(r->registry);
  r->registry = -1;
  r->partial[0] = 0;
  // The rename itself reaches the disk with the folder.
  char folder[PATH_MAX];
  snprintf(folder, sizeof folder, "%s", r->target);
  char* sep = strrchr(folder, '/');
  if (sep == folder) sep[1] = 0;
  else if (sep) *sep = 0;
  else snprintf(folder, sizeof folder, "%s", ".");
  int dfd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return 0;
}

int replaceCommit(ReplaceFile* r) { return commitPartial(r, false, nullptr); }

int replaceCommitIfAbsent(ReplaceFile* r, bool* taken) { return commitPartial(r, true, taken); }

void replaceAbandonAllNow() {
  for (int i = 0; i < REGISTRY_SIZE; i++) {
    if (!gRegistryUsed[i]) continue;
    unlink(gRegistry[i]);
    gRegistryUsed[i] = 0;
  }
}

int hostLockExclusive(int fd, bool* inUse) {
  gDetail[0] = 0;
  *inUse = false;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) {
    *inUse = true;
    return 0;
  }
  if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return 0;  // no locks here
  return hostCodeOfErrno(errno);
}
