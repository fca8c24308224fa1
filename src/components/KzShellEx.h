#pragma once

#include <string>

namespace trawler {

// A thread that hands one file, folder or URL to the desktop's opener and
// then frees itself; the caller neither waits for it nor keeps it. Its three
// strings are fixed before it starts and it touches nothing else.
class TKzShellEx {
 public:
  using ShellCall = void (*)(const std::string& path, const std::string& params, const std::string& dir);

  // Starts the thread at once.
  static void Create(const std::string& path, const std::string& params, const std::string& dir);

  // Tests replace the shell call (nullptr restores the real one). Set it
  // while no thread runs.
  static void SetShellCall(ShellCall call);

 private:
  TKzShellEx(const std::string& path, const std::string& params, const std::string& dir);
  void Execute();

  std::string FPath;
  std::string FParams;
  std::string FDir;
};

}  // namespace trawler
