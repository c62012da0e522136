// Host files opened only when they are regular files, written whole through a new file
// and a rename, and locked for writers that update in place.
#include "platform/hostfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <stdio.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/xattr.h>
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

// The first part of the new file's name for a target name: "." and the name, cut where a
// long name would leave no room for the mark and the pid.
void partialStem(const char* base, char* stem, size_t capacity) {
  const size_t room = NAME_MAX - 32;
  size_t n = strlen(base);
  if (n > room) n = room;
  snprintf(stem, capacity, ".%.*s", static_cast<int>(n), base);
}

// Removes the leftovers of earlier writers of this target that are gone: a new file of its
// name, owned by this user, whose process no longer exists and that no one holds locked. (A
// writer takes the lock right after it creates the file, and its process exists as long as
// it writes.) Another user's files, and the new files of other targets, stay.
void removeLeftovers(const char* folder, const char* base) {
  char stem[NAME_MAX + 1];
  partialStem(base, stem, sizeof stem);
  const size_t stemLen = strlen(stem);
  DIR* d = opendir(folder);
  if (!d) return;
  int dfd = dirfd(d);
  while (struct dirent* e = readdir(d)) {
    if (strncmp(e->d_name, stem, stemLen) != 0 || strncmp(e->d_name + stemLen, PARTIAL_MARK, sizeof PARTIAL_MARK - 1) != 0)
      continue;
    long pid = partialPid(e->d_name);
    if (pid == 0 || pid == static_cast<long>(getpid())) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dfd, e->d_name, 0);
    close(fd);
  }
  closedir(d);
}

// The folder of a path ("." for a bare name, "/" for one in the root).
void folderOf(const char* path, char* folder, size_t capacity) {
  snprintf(folder, capacity, "%s", path);
  char* sep = strrchr(folder, '/');
  if (!sep) snprintf(folder, capacity, "%s", ".");
  else if (sep == folder) sep[1] = 0;
  else *sep = 0;
}

// Follows the symbolic links of path to the file they end at, which need not exist (a
// dangling link is written through, as a shell's > writes through it). 0, or a failure.
int resolveTarget(const char* path, char* out, size_t capacity) {
  char at[PATH_MAX];
  if (snprintf(at, sizeof at, "%s", path) >= static_cast<int>(sizeof at)) return fail(FAIL_BAD_FILE_NAME, "the name is too long");
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(at, &st) != 0) {
      if (errno != ENOENT) return hostCodeOfErrno(errno);
      // Missing: its folder (links and all) is resolved, the name kept.
      char folder[PATH_MAX], real[PATH_MAX];
      folderOf(at, folder, sizeof folder);
      if (!realpath(folder, real)) return errno == ENOENT ? fail(FAIL_PATH_NOT_FOUND, "") : hostCodeOfErrno(errno);
      const char* base = strrchr(at, '/');
      base = base ? base + 1 : at;
      int n = snprintf(out, capacity, "%s%s%s", real, strcmp(real, "/") == 0 ? "" : "/", base);
      if (n < 0 || static_cast<size_t>(n) >= capacity) return fail(FAIL_BAD_FILE_NAME, "the name is too long");
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (!realpath(at, out)) return hostCodeOfErrno(errno);
      return 0;
    }
    char link[PATH_MAX];
    ssize_t n = readlink(at, link, sizeof link - 1);
    if (n < 0) return hostCodeOfErrno(errno);
    link[n] = 0;
    char next[PATH_MAX];
    if (link[0] == '/') {
      snprintf(next, sizeof next, "%s", link);
    } else {
      char folder[PATH_MAX];
      folderOf(at, folder, sizeof folder);
      if (snprintf(next, sizeof next, "%s/%s", folder, link) >= static_cast<int>(sizeof next))
        return fail(FAIL_BAD_FILE_NAME, "the name is too long");
    }
    memcpy(at, next, sizeof at);
  }
  return fail(FAIL_PATH_ACCESS, "a loop of symbolic links");
}

// Where the bytes of a target written in place are gathered: a file in memory, or an
// unnamed one in /tmp; neither has a name to leave behind.
int openAside() {
  int fd = memfd_create("pf-replacement", MFD_CLOEXEC);
  if (fd >= 0) return fd;
  return open("/tmp", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
}

// The permission bits a file made by open(..., 0666) gets from the umask.
unsigned umaskedMode() {
  mode_t m = umask(022);
  umask(m);
  return 0666u & ~static_cast<unsigned>(m);
}

constexpr char ACL_ACCESS[] = "system.posix_acl_access";
constexpr char ACL_DEFAULT[] = "system.posix_acl_default";

// A new file in a folder with a default ACL gets that ACL, limited by the mode it is made
// with. The new file was made private (0600): it gets the ACL it would have had if made
// as any program makes a file (0666). The ACL's stored form: a 4-byte version, then entries
// of a 2-byte tag, 2-byte permissions and a 4-byte id.
int inheritDefaultAcl(int fd, const char* folder, bool* had) {
  *had = false;
  unsigned char acl[4096];
  ssize_t n = getxattr(folder, ACL_DEFAULT, acl, sizeof acl);
  if (n < 0) return 0;  // none (or none readable): the umask rules
  *had = true;
  bool hasMask = false;
  for (ssize_t at = 4; at + 8 <= n; at += 8)
    if ((acl[at] | acl[at + 1] << 8) == 0x10) hasMask = true;
  for (ssize_t at = 4; at + 8 <= n; at += 8) {
    const unsigned tag = acl[at] | acl[at + 1] << 8;
    // The owner's, the mask's (or the group's, when there is no mask) and the others'
    // entries are limited by the mode; named entries by the mask.
    if (tag == 0x01 || tag == 0x20 || tag == 0x10 || (tag == 0x04 && !hasMask)) acl[at + 2] &= 06;
  }
  if (fsetxattr(fd, ACL_ACCESS, acl, static_cast<size_t>(n), 0) != 0) return errno;
  return 0;
}

// Gives the new file the target's extended attributes (its ACL too: system.posix_acl_access
// holds it), and takes away any it got that the target has not (a folder's default ACL).
// 0 or the errno of the attribute that could not be copied.
int copyAttributes(int fd, const char* target) {
  char names[16384], mine[16384];
  ssize_t n = llistxattr(target, names, sizeof names);
  if (n < 0) {
    if (errno == ENOTSUP) n = 0;
    else return errno;
  }
  ssize_t m = flistxattr(fd, mine, sizeof mine);
  for (ssize_t at = 0; m > 0 && at < m; at += static_cast<ssize_t>(strlen(mine + at)) + 1) {
    bool kept = false;
    for (ssize_t t = 0; t < n; t += static_cast<ssize_t>(strlen(names + t)) + 1)
      if (strcmp(names + t, mine + at) == 0) kept = true;
    if (!kept && fremovexattr(fd, mine + at) != 0 && errno != ENODATA) return errno;
  }
  static char value[65536];
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
    ssize_t len = lgetxattr(target, names + at, value, sizeof value);
    if (len < 0) {
      if (errno == ENODATA) continue;  // gone meanwhile
      return errno;
    }
    if (fsetxattr(fd, names + at, value, static_cast<size_t>(len), 0) != 0) return errno;
  }
  return 0;
}

char gInPlaceReason[96];

// Writes the gathered bytes of `from` into the target, open at r->targetFd: the room first,
// then the bytes, then the end cut to the new length, then the disk. 0 or a failure.
int writeInPlace(ReplaceFile* r, int from) {
  struct stat st;
  if (fstat(from, &st) != 0) return hostCodeOfErrno(errno);
  const off_t size = st.st_size;
  // The room for every byte, taken before the first one changes; a file system that
  // cannot take room ahead is written as it is.
  while (size > 0 && fallocate(r->targetFd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) break;
    return hostCodeOfErrno(errno);
  }
  static char buf[65536];
  for (off_t at = 0; at < size;) {
    ssize_t got = pread(from, buf, sizeof buf, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return hostCodeOfErrno(got < 0 ? errno : EIO);
    for (ssize_t done = 0; done < got;) {
      ssize_t w = pwrite(r->targetFd, buf + done, static_cast<size_t>(got - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        int code = hostCodeOfErrno(w < 0 ? errno : ENOSPC);
        char said[sizeof gDetail];
        snprintf(said, sizeof said, "%s", gDetail);
        const char* cut = "written in place, the file is cut part-way";
        if (said[0]) snprintf(gDetail, sizeof gDetail, "%.100s; %s", said, cut);
        else snprintf(gDetail, sizeof gDetail, "%s", cut);
        return code;
      }
      done += w;
    }
    at += got;
  }
  if (ftruncate(r->targetFd, size) != 0) return hostCodeOfErrno(errno);
  if (fsync(r->targetFd) != 0 && errno != EINVAL) return hostCodeOfErrno(errno);
  return 0;
}

// The file aside of a target written in place; on a failure the target is closed again.
int openAsideFor(ReplaceFile* r) {
  r->fd = openAside();
  if (r->fd >= 0) return 0;
  int code = hostCodeOfErrno(errno);
  close(r->targetFd);
  r->targetFd = -1;
  return code;
}

void clearReplace(ReplaceFile* r) {
  r->fd = -1;
  r->targetFd = -1;
  r->registry = -1;
  r->partial[0] = 0;
  r->inPlace[0] = 0;
  r->existed = false;
  r->mode = 0;
  r->uid = r->gid = 0;
}

}  // namespace

int hostCodeOfErrno(int err) {
  gDetail[0] = 0;
  switch (err) {
    case ENOENT: return FAIL_FILE_NOT_FOUND;
    case EEXIST: return fail(FAIL_FILE_EXISTS, "a file of the name is in the way");
    case EBUSY: return fail(FAIL_PATH_ACCESS, "busy: a mount point, or a file in use");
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

const char* replaceInPlaceReason() { return gInPlaceReason; }

int replaceOpen(ReplaceFile* r, const char* target) {
  gDetail[0] = 0;
  clearReplace(r);
  if (int e = resolveTarget(target, r->target, sizeof r->target)) return e;
  struct stat st;
  r->existed = stat(r->target, &st) == 0;
  if (!r->existed && errno != ENOENT) return hostCodeOfErrno(errno);
  char folder[PATH_MAX];
  folderOf(r->target, folder, sizeof folder);
  const char* base = strrchr(r->target, '/');
  base = base ? base + 1 : r->target;
  // What the new file must keep of the old one, and whether a rename can keep it.
  if (r->existed) {
    if (!S_ISREG(st.st_mode)) return refuseKind(st.st_mode);
    r->mode = st.st_mode & 07777;
    r->uid = st.st_uid;
    r->gid = st.st_gid;
    // A file the user may not write stays as it is, though its folder would let a new file
    // take its name: replacing it is writing it.
    int fd = open(r->target, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return hostCodeOfErrno(errno);
    r->targetFd = fd;
    struct stat fs;
    if (st.st_nlink > 1) snprintf(r->inPlace, sizeof r->inPlace, "it has %lu links", static_cast<unsigned long>(st.st_nlink));
    else if (faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0)
      snprintf(r->inPlace, sizeof r->inPlace, "its folder may not be written");
    else if (stat(folder, &fs) == 0 && fs.st_dev != st.st_dev)
      snprintf(r->inPlace, sizeof r->inPlace, "it is a mount point");
  } else {
    r->mode = umaskedMode();
  }
  if (r->inPlace[0]) return openAsideFor(r);
  if (r->targetFd >= 0) {
    close(r->targetFd);
    r->targetFd = -1;
  }
  removeLeftovers(folder, base);

  // ".<name>.pf-partial.<pid>", the name cut short where it is too long to take the rest.
  const char* slash = strcmp(folder, "/") == 0 ? "" : "/";
  char stem[NAME_MAX + 1];
  partialStem(base, stem, sizeof stem);
  int n = snprintf(r->partial, sizeof r->partial, "%s%s%s%s%ld", folder, slash, stem, PARTIAL_MARK,
                   static_cast<long>(getpid()));
  if (n < 0 || n >= static_cast<int>(sizeof r->partial)) return fail(FAIL_BAD_FILE_NAME, "the name is too long");

  // Registered before it exists, so that no moment passes in which a signal would leave it.
  r->registry = registerPartial(r->partial);
  // One of this process's own, from a writer it never finished (another user's file of the
  // name is not this process's to remove: the open below names it).
  struct stat old;
  if (lstat(r->partial, &old) == 0 && old.st_uid == geteuid() && S_ISREG(old.st_mode)) unlink(r->partial);
  // Only its owner can open it, whatever the umask, until the commit gives it the target's
  // mode. Read and write: a record file is read back window by window while it is written.
  int fd = open(r->partial, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    int err = errno;
    int code = hostCodeOfErrno(err);
    if (err == EEXIST) snprintf(gDetail, sizeof gDetail, "another file has the new file's name %.100s", stem);
    unregisterPartial(r->registry);
    clearReplace(r);
    return code;
  }
  flock(fd, LOCK_EX | LOCK_NB);  // the mark of a live writer (see removeLeftovers)
  // The owner and group now, while the mode keeps everyone else out: where this user
  // cannot give them, the target is written in place instead.
  if (r->existed && (st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0) {
    int err = errno;
    close(fd);
    unlink(r->partial);
    unregisterPartial(r->registry);
    r->registry = -1;
    r->partial[0] = 0;
    if (err != EPERM) {
      int code = hostCodeOfErrno(err);
      snprintf(gDetail, sizeof gDetail, "the new file could not take the old one's mode, owner or ACL: %s", strerror(err));
      return code;
    }
    snprintf(r->inPlace, sizeof r->inPlace, "its owner or group is not this user's to give");
    r->targetFd = open(r->target, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (r->targetFd < 0) return hostCodeOfErrno(errno);
    return openAsideFor(r);
  }
  r->fd = fd;
  return 0;
}

void replaceAbandon(ReplaceFile* r) {
  if (r->fd >= 0) close(r->fd);
  if (r->targetFd >= 0) close(r->targetFd);
  r->fd = -1;
  r->targetFd = -1;
  if (r->partial[0]) unlink(r->partial);
  r->partial[0] = 0;
  unregisterPartial(r->registry);
  r->registry = -1;
}

namespace {

// The new file takes what the target had (or, for a new target, what a new file gets):
// extended attributes, ACLs among them, then the mode. 0; the errno of a step that
// failed, with *onlyInPlace when the target's attributes can be kept only in place.
int giveAttributes(ReplaceFile* r, bool* onlyInPlace) {
  *onlyInPlace = false;
  if (r->existed) {
    if (int err = copyAttributes(r->fd, r->target)) {
      *onlyInPlace = err == EPERM || err == ENOTSUP || err == EACCES;
      return err;
    }
  } else {
    char folder[PATH_MAX];
    folderOf(r->target, folder, sizeof folder);
    bool hadDefault = false;
    if (int err = inheritDefaultAcl(r->fd, folder, &hadDefault)) return err;
    if (hadDefault) return 0;  // the ACL set the mode
  }
  if (fchmod(r->fd, r->mode) != 0) return errno;
  return 0;
}

// The target, which the new file cannot replace, written in place from it.
int commitInPlaceFrom(ReplaceFile* r, const char* why) {
  if (r->targetFd < 0) {
    r->targetFd = open(r->target, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (r->targetFd < 0) return hostCodeOfErrno(errno);
  }
  if (why != r->inPlace) snprintf(r->inPlace, sizeof r->inPlace, "%s", why);
  // A signal that ends the program waits until the bytes are all in: written in place,
  // the file has no old copy to fall back on.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  int code = writeInPlace(r, r->fd);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (code == 0) snprintf(gInPlaceReason, sizeof gInPlaceReason, "%s", r->inPlace);
  return code;
}

}  // namespace

// Flushes the new file to the disk and closes it; gives it the target's name by a rename,
// or (onlyIfAbsent) by a link that fails when the name is taken (*taken false then). A
// target written in place gets the bytes instead.
static int commitPartial(ReplaceFile* r, bool onlyIfAbsent, bool* taken) {
  gDetail[0] = 0;
  gInPlaceReason[0] = 0;
  if (taken) *taken = false;
  if (r->fd < 0) return fail(FAIL_BAD_FILE_MODE, "");
  if (r->inPlace[0]) {
    int code = commitInPlaceFrom(r, r->inPlace);
    replaceAbandon(r);
    if (code == 0 && taken) *taken = true;
    return code;
  }
  bool onlyInPlace = false;
  if (int err = giveAttributes(r, &onlyInPlace)) {
    if (!onlyInPlace) {
      int code = hostCodeOfErrno(err);
      snprintf(gDetail, sizeof gDetail, "the new file could not take the old one's mode, owner or ACL: %s", strerror(err));
      replaceAbandon(r);
      return code;
    }
    int code = commitInPlaceFrom(r, "its extended attributes cannot be given to a new file");
    replaceAbandon(r);
    if (code == 0 && taken) *taken = true;
    return code;
  }
  if (fsync(r->fd) != 0 && errno != EINVAL) {
    int code = hostCodeOfErrno(errno);
    replaceAbandon(r);
    return code;
  }
  if (onlyIfAbsent) {
    if (link(r->partial, r->target) != 0) {
      int err = errno;
      if (err == EEXIST) {
        replaceAbandon(r);
        return 0;
      }
      // A file system without hard links: a rename that refuses to replace, else a new
      // file of the name made only if it is not there.
      if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) {
        if (renameat2(AT_FDCWD, r->partial, AT_FDCWD, r->target, RENAME_NOREPLACE) == 0) {
          r->partial[0] = 0;
        } else if (errno == EEXIST) {
          replaceAbandon(r);
          return 0;
        } else {
          r->targetFd = open(r->target, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, r->mode);
          if (r->targetFd < 0) {
            int e2 = errno;
            replaceAbandon(r);
            return e2 == EEXIST ? 0 : hostCodeOfErrno(e2);
          }
          int code = commitInPlaceFrom(r, "its file system has no hard links");
          replaceAbandon(r);
          if (code == 0 && taken) *taken = true;
          return code;
        }
      } else {
        replaceAbandon(r);
        return hostCodeOfErrno(err);
      }
    } else {
      unlink(r->partial);
    }
  } else if (rename(r->partial, r->target) != 0) {
    int err = errno;
    // A bind-mounted file, or one on another file system than its folder's: it is written
    // in place.
    if (err == EBUSY || err == EXDEV) {
      int code = commitInPlaceFrom(r, "it is a mount point");
      replaceAbandon(r);
      return code;
    }
    int code = hostCodeOfErrno(err);
    replaceAbandon(r);
    return code;
  }
  close(r->fd);
  r->fd = -1;
  if (taken) *taken = true;
  unregisterPartial(r->registry);
  r->registry = -1;
  r->partial[0] = 0;
  // The rename itself reaches the disk with the folder.
  char folder[PATH_MAX];
  folderOf(r->target, folder, sizeof folder);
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
