#include "index/KeeperState.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "index/IndexStore.h"
#include "platform/AtomicWrite.h"
#include "platform/FileLock.h"
#include "platform/TextFile.h"

namespace trawler {

namespace {

constexpr const char* kHeader = "trawler-keeper 1";

// A path on one line: "%", line feeds and carriage returns as %XX.
std::string Escape(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (c == '%' || c == '\n' || c == '\r') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool Unescape(const std::string& text, std::string& path) {
  path.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      path += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    char* end = nullptr;
    const std::string digits = text.substr(i + 1, 2);
    const long value = std::strtol(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 2) return false;
    path += static_cast<char>(value);
    i += 2;
  }
  return true;
}

bool ProcessAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

std::string KeeperLockPath() { return IndexDirectory() + "keeper.lock"; }
std::string KeeperStatePath() { return IndexDirectory() + "keeper.state"; }

std::string FormatKeeperState(const TKeeperState& state) {
  std::ostringstream out;
  out << kHeader << "\npid " << state.Pid << "\nstarted " << state.StartedUnixNs << "\n";
  for (const TKeeperRoot& root : state.Roots)
    out << "root " << (root.Whole ? 1 : 0) << ' ' << root.WatchedSinceNs << ' ' << root.CurrentFrom << ' '
        << Escape(root.Root) << "\n";
  return out.str();
}

bool ParseKeeperState(const std::string& text, TKeeperState& state) {
  state = TKeeperState{};
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "pid") {
      fields >> state.Pid;
    } else if (key == "started") {
      fields >> state.StartedUnixNs;
    } else if (key == "root") {
      TKeeperRoot root;
      int whole = 0;
      fields >> whole >> root.WatchedSinceNs >> root.CurrentFrom;
      std::string rest;
      if (fields.get() != ' ' || !std::getline(fields, rest) || !Unescape(rest, root.Root)) return false;
      root.Whole = whole == 1;
      state.Roots.push_back(std::move(root));
    } else {
      continue;  // a later version's line
    }
    if (fields.fail() && !fields.eof()) return false;
  }
  return state.Pid > 0;
}

bool WriteKeeperState(const TKeeperState& state) {
  return WriteFileAtomically(KeeperStatePath(), FormatKeeperState(state));
}

bool ReadKeeperState(TKeeperState& state) {
  std::string text;
  int error = 0;
  if (!ReadWholeFile(KeeperStatePath(), text, error)) return false;
  return ParseKeeperState(text, state);
}

bool StateVouches(const TKeeperState& state, const std::string& root, uint64_t generation) {
  for (const TKeeperRoot& kept : state.Roots)
    if (kept.Root == root) return kept.Whole && kept.CurrentFrom != 0 && generation >= kept.CurrentFrom;
  return false;
}

// A state file is believed only while its keeper runs: the lock is held, and
// by the process that wrote the state (a keeper that crashed left a state
// that a newly started one has not replaced yet).
bool KeeperVouches(const TIndexImage& image) {
  TKeeperState state;
  if (!ReadKeeperState(state) || !ProcessAlive(state.Pid) || !IsFileLocked(KeeperLockPath())) return false;
  return StateVouches(state, image.Root, image.Generation);
}

}  // namespace trawler
