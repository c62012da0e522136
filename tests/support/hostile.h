#pragma once
// Helpers of the hostile-environment tests of both programs: a small disk that fills up
// (a tmpfs, where the test may mount one), a read-only folder, FIFOs, folders of the
// programs' files, and the real programs run on a pseudo-terminal, to be killed at any
// moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/reliability.h"

namespace hostile {

namespace fs = std::filesystem;

inline int64_t nowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A tmpfs of `bytes` mounted on a new folder (as root, or wherever mounting is allowed);
// `mounted` is false where it cannot be, and the test skips.
struct SmallDisk {
  std::string path;
  bool mounted = false;
  explicit SmallDisk(size_t bytes) {
    std::string pattern = (fs::temp_directory_path() / "pfdisk-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;
    path = buf.data();
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted = mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  // From now on nothing in it can be written.
  bool makeReadOnly() {
    return mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
  }
  ~SmallDisk() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
    if (!path.empty()) rmdir(path.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
};

// How readOnlyFile went.
enum class ReadOnly { MADE, NO_MOUNT, FAILED };
constexpr const char* kNoReadOnlyMount = "as root, a read-only file needs a read-only mount, and none can be made here";

// A file that may not be written, `folder`/`name` below the test's folder, holding `bytes`:
// for a user other than root, mode 0444 in a folder of mode 0500 (the test gives the folder
// back its modes at the end); as root, who may write anything, on `disk` made read-only,
// which `folder` then links to. NO_MOUNT: as root it cannot be made without the disk.
inline ReadOnly readOnlyFile(SmallDisk& disk, const std::string& folder, const std::string& name,
                             const std::string& bytes) {
  if (geteuid() != 0) {
    rely::put(folder + "/" + name, bytes);
    fs::permissions(folder + "/" + name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    return ReadOnly::MADE;
  }
  if (!disk.mounted) return ReadOnly::NO_MOUNT;
  rely::put(disk.path + "/" + name, bytes);
  if (!disk.makeReadOnly()) return ReadOnly::FAILED;
  fs::create_symlink(disk.path, folder);
  return ReadOnly::MADE;
}

// Fills the file system of `folder` with a file of that name until no byte more fits
// (the last bytes can only go in one at a time). Returns the bytes written.
inline size_t fillUp(const std::string& file) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0;
  static char block[1 << 16];
  size_t total = 0;
  for (size_t chunk = sizeof block; chunk > 0; chunk /= 2) {
    for (;;) {
      ssize_t w = write(fd, block, chunk);
      if (w <= 0) break;
      total += static_cast<size_t>(w);
    }
  }
  close(fd);
  return total;
}

// The names in a folder, sorted.
inline std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Names a writer left beside its target: ".<name>.pf-partial.<pid>".
inline std::vector<std::string> leftovers(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& n : entries(folder))
    if (n.find(".pf-partial.") != std::string::npos) found.push_back(n);
  return found;
}

// A test that could block on a FIFO fails by SIGALRM instead of hanging the suite.
struct Deadline {
  explicit Deadline(unsigned seconds) { alarm(seconds); }
  ~Deadline() { alarm(0); }
};

// ---- a real program on a pseudo-terminal ------------------------------------------------

// Bytes a program wrote, for a failure message: escapes and other control bytes as \xNN.
inline std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// One run of a program on a new pseudo-terminal of 25 x 80, in a folder, with the
// terminal's side played by the test: the start-up queries are answered (so the program
// need not wait for them), keys are typed, the output is drained.
struct PtyProgram {
  pid_t pid = -1;
  int master = -1;
  std::string output;
  bool answered = false;
  int status = -1;  // once ended: the exit status, or 128 + the signal

  // setup runs in the child before the program starts (signal dispositions, ...).
  bool start(const std::string& program, const std::string& folder, void (*setup)() = nullptr) {
    struct winsize ws;
    memset(&ws, 0, sizeof ws);
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(120);
      if (setup) setup();
      setenv("TERM", "xterm-256color", 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(121);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
  }
  // Takes what the program wrote, answering the device attributes once they are asked.
  void drain(int waitMs) {
    if (master < 0) {
      usleep(static_cast<useconds_t>(waitMs) * 1000);
      return;
    }
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char buf[65536];
    for (;;) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, static_cast<size_t>(n));
    }
    if (!answered && output.find("\x1b[c") != std::string::npos) {
      type("\x1b[?62;22c");
      answered = true;
    }
  }
  void type(const std::string& bytes) {
    ssize_t n = write(master, bytes.data(), bytes.size());
    (void)n;
  }
  // Drains until the start-up queries are answered (at most 5 s).
  bool waitStarted() {
    int64_t deadline = nowMs() + 5000;
    while (!answered && nowMs() < deadline) drain(5);
    return answered;
  }
  bool ended() {
    if (pid < 0) return true;
    int st;
    if (waitpid(pid, &st, WNOHANG) != pid) return false;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    pid = -1;
    return true;
  }
  // Drains until the program ends (at most ms; then it is killed). Returns its status.
  int waitEnd(int ms) {
    int64_t deadline = nowMs() + ms;
    while (!ended()) {
      if (nowMs() >= deadline) {
        kill(pid, SIGKILL);
        int st;
        waitpid(pid, &st, 0);
        pid = -1;
        status = -1;
        break;
      }
      drain(2);
    }
    drain(0);
    return status;
  }
  ~PtyProgram() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      int st;
      waitpid(pid, &st, 0);
    }
    if (master >= 0) close(master);
  }
};

}  // namespace hostile
