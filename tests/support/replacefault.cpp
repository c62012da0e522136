// Preloaded (LD_PRELOAD) into boxfolio by its output tests, to reach the moments and the
// failures a real run seldom meets:
//   PF_SLOW_PARTIAL=S  a write into a new file of a replacement (".NAME.pf-partial.PID")
//                      first waits S seconds, so that a signal can come while it is there;
//   PF_SLOW_PWRITE=MS  every pwrite (a target written in place, piece by piece) waits MS
//                      milliseconds after it wrote, so that a signal can come between two;
//   PF_SLOW_PREAD=MS   every pread waits MS milliseconds first, so that a scan of a few
//                      small files takes long enough to show its progress;
//   PF_FAIL=CALL,...   fchmod, fchown or fsetxattr (the attributes a new file is given)
//                      fail with EIO; link with EPERM and renameat2 with EINVAL, as on a
//                      file system without hard links (FAT).
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool failing(const char* call) {
  const char* f = getenv("PF_FAIL");
  const size_t n = strlen(call);
  for (const char* p = f; p && *p;) {
    const char* end = strchr(p, ',');
    const size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    if (len == n && strncmp(p, call, n) == 0) return true;
    p = end ? end + 1 : nullptr;
  }
  return false;
}

bool isPartial(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = 0;
  return strstr(path, ".pf-partial.") != nullptr;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t n) {
  static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (const char* s = getenv("PF_SLOW_PARTIAL"); s && isPartial(fd)) sleep(static_cast<unsigned>(atoi(s)));
  return next(fd, data, n);
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t at) {
  static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const ssize_t w = next(fd, data, n, at);
  if (const char* s = getenv("PF_SLOW_PWRITE")) usleep(static_cast<useconds_t>(atoi(s)) * 1000);
  return w;
}

ssize_t pwrite64(int fd, const void* data, size_t n, off_t at) { return pwrite(fd, data, n, at); }

ssize_t pread(int fd, void* data, size_t n, off_t at) {
  static auto next = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (const char* s = getenv("PF_SLOW_PREAD")) usleep(static_cast<useconds_t>(atoi(s)) * 1000);
  return next(fd, data, n, at);
}

ssize_t pread64(int fd, void* data, size_t n, off_t at) { return pread(fd, data, n, at); }

int fchmod(int fd, mode_t mode) {
  static auto next = real<int (*)(int, mode_t)>("fchmod");
  if (failing("fchmod")) {
    errno = EIO;
    return -1;
  }
  return next(fd, mode);
}

int fchown(int fd, uid_t uid, gid_t gid) {
  static auto next = real<int (*)(int, uid_t, gid_t)>("fchown");
  if (failing("fchown")) {
    errno = EIO;
    return -1;
  }
  return next(fd, uid, gid);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static auto next = real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
  if (failing("fsetxattr")) {
    errno = EIO;
    return -1;
  }
  return next(fd, name, value, size, flags);
}

int link(const char* from, const char* to) {
  static auto next = real<int (*)(const char*, const char*)>("link");
  if (failing("link")) {
    errno = EPERM;
    return -1;
  }
  return next(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (failing("renameat2")) {
    errno = EINVAL;
    return -1;
  }
  return next(fromDir, from, toDir, to, flags);
}

}  // extern "C"
