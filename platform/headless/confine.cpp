// Confinement of every open to one host folder: the double's open hook.
#include "platform/headless/confine.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"
#include "platform/hooks.h"

namespace {

char gConfine[PATH_MAX];  // the real path of the folder files are confined to

// Whether a mapped host path lies inside the confining folder: its folder, resolved, is
// the folder or below it, and the file itself is not a symbolic link.
bool insideConfine(const char* host) {
  char folder[PATH_MAX];
  snprintf(folder, sizeof folder, "%s", host);
  char* sep = strrchr(folder, '/');
  if (!sep) return false;
  const char* last = sep + 1;
  if (strcmp(last, ".") == 0 || strcmp(last, "..") == 0) return false;
  if (sep == folder) sep[1] = 0;
  else *sep = 0;
  char real[PATH_MAX];
  if (!realpath(folder, real)) return false;
  size_t n = strlen(gConfine);
  if (strncmp(real, gConfine, n) != 0 || (real[n] != 0 && real[n] != '/')) return false;
  struct stat st;
  return lstat(host, &st) != 0 || !S_ISLNK(st.st_mode);
}

int confineHook(const char* hostPath) { return insideConfine(hostPath) ? 0 : FAIL_PERMISSION_DENIED; }

}  // namespace

int fileConfineTo(const char* hostFolder) {
  gConfine[0] = 0;
  gPlatformHooks.openPath = nullptr;
  if (!hostFolder || !hostFolder[0]) return 0;
  if (!realpath(hostFolder, gConfine)) {
    gConfine[0] = 0;
    return FAIL_PATH_NOT_FOUND;
  }
  gPlatformHooks.openPath = confineHook;
  return 0;
}
