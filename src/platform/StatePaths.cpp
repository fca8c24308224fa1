/*
 * Works out the state and cache locations from the environment, the executable's path and the home
 * directory. Nothing is remembered between calls, so a changed variable or folder permission can
 * change the answer. Asking for the history or INI path goes through StateDirectory and may
 * therefore create a folder; the path is returned even when that creation fails.
 */
#include "platform/StatePaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/PathName.h"

namespace trawler {

namespace {

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = DirectoryOf(dir);
  // mkdir makes one level only, so missing parents come first. A failure there is not checked,
  // because the mkdir below then fails too.
  if (parent != dir && parent != "/" && parent != ".") MakeDirectories(parent);
  // Another process may make the folder between the stat and this call, so EEXIST counts as
  // success.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// "/a//" becomes "/a", while "/" keeps its one slash.
std::string WithoutTrailingSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// <$variable>/trawler when the variable holds an absolute path, else
// <home><fallback>/trawler (the XDG base directory rule), made when needed.
std::string UserDirectoryPath(const char* variable, const char* fallback) {
  std::string base;
  if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') {
    base = WithoutTrailingSlash(xdg);
  } else {
    base = HomeDirectory() + fallback;
  }
  return base + "/trawler";
}

std::string UserDirectory(const char* variable, const char* fallback) {
  std::string dir = UserDirectoryPath(variable, fallback);
  MakeDirectories(dir);
  return dir;
}

}  // namespace

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminating zero, so its result sets the length.
  return std::string(buffer, static_cast<size_t>(n));
}

std::string ExecutableDirectory() { return DirectoryOf(ExecutablePath()); }

bool IsSystemProgramFolder(const std::string& dir) {
  auto within = [&dir](const char* top) {
    const std::string prefix = top;
    // The slash after the prefix is required so that "/usr/bin" is within "/usr" but "/usrlocal"
    // is not.
    return dir == prefix ||
           (dir.size() > prefix.size() && dir.compare(0, prefix.size(), prefix) == 0 && dir[prefix.size()] == '/');
  };
  return within("/usr") || within("/bin") || within("/sbin") || within("/opt");
}

std::string StateDirectory() {
  if (const char* dir = std::getenv("TRAWLER_STATE_DIR"); dir && *dir) {
    std::string result = WithoutTrailingSlash(dir);
    MakeDirectories(result);
    return result;
  }
  std::string exe = ExecutablePath();
  // An unknown path must be skipped: DirectoryOf would turn it into ".", the current folder.
  if (!exe.empty()) {
    std::string dir = DirectoryOf(exe);
    // Root generally passes the write test everywhere, so that test alone would not keep state out
    // of the program folders.
    if (!IsSystemProgramFolder(dir) && ::access(dir.c_str(), W_OK) == 0) return dir;
  }
  return UserDirectory("XDG_CONFIG_HOME", "/.config");
}

std::string CacheDirectory() { return UserDirectory("XDG_CACHE_HOME", "/.cache"); }

std::string CacheDirectoryPath() { return UserDirectoryPath("XDG_CACHE_HOME", "/.cache"); }

std::string HistoryFilePath() {
  std::string dir = StateDirectory();
  // A root folder is dropped here to give "/Trawler.rec" rather than "//Trawler.rec".
  return (dir == "/" ? std::string() : dir) + "/Trawler.rec";
}

std::string IniFilePath() {
  std::string name = FileNameOf(ExecutablePath());
  if (name.empty()) name = "trawler";
  std::string dir = StateDirectory();
  return (dir == "/" ? std::string() : dir) + "/" + name + ".ini";
}

}  // namespace trawler
