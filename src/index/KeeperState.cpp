/*
 * Carries what the keeper vouches for to other processes in two line-based text forms: a state
 * file on disk and an answer read from a local socket. Each form has a formatter and a parser that
 * must change together, and both pass paths through Escape and Unescape so that a path stays on
 * one line. KeeperVouches goes by the state file, backed by a check of the process and the lock.
 * TKeeperQuestion connects when it is built, and its first Word call receives and parses the
 * answer, which later calls reuse. Failures to read or parse end as "not vouched for" rather than
 * as an error.
 */
#include "index/KeeperState.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "index/IndexStore.h"
#include "platform/AtomicWrite.h"
#include "platform/FileLock.h"
#include "platform/FileSystems.h"
#include "platform/LocalSocket.h"
#include "platform/ProcessResources.h"
#include "platform/TextFile.h"

namespace trawler {

namespace {

// The parsers compare the whole first line with these, so changing either text makes existing
// readers refuse the file or answer.
constexpr const char* kHeader = "trawler-keeper 1";
constexpr const char* kAnswerHeader = "trawler-keeper-answer 1";
// An answer longer than this is not read: the keeper leaves a root's pending
// folders out (and does not vouch for it) well before.
constexpr size_t kAnswerLimit = 1 << 20;

// A path on one line: "%", line feeds and carriage returns as %XX.
std::string Escape(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 as an index into kHex. "%"
  // is escaped too, or a path that really contains "%0A" would come back with a line feed: "/a%b/"
  // is written as "/a%25b/".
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
    // Two characters must follow the "%": "%25" alone has size 3 and passes at i = 0 (2 < 3),
    // while "%2" is refused.
    if (i + 2 >= text.size()) return false;
    char* end = nullptr;
    const std::string digits = text.substr(i + 1, 2);
    const long value = std::strtol(digits.c_str(), &end, 16);
    // Both characters must have been consumed: for "4G" strtol stops after the 4, and the text is
    // refused.
    if (end != digits.c_str() + 2) return false;
    path += static_cast<char>(value);
    i += 2;
  }
  return true;
}

// Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but belongs
// to someone else. The pid > 0 test comes first because kill takes zero and negative values as
// process groups.
bool ProcessAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

// The names are appended directly, so IndexDirectory() has to end with "/".
std::string KeeperLockPath() { return IndexDirectory() + "keeper.lock"; }
std::string KeeperStatePath() { return IndexDirectory() + "keeper.state"; }
std::string KeeperSocketPath() { return IndexDirectory() + "keeper.sock"; }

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
      // get() takes exactly one separating space and getline the rest, so spaces inside a path
      // survive: "root 1 500 7 /a b/" gives WatchedSinceNs 500, CurrentFrom 7 and the root "/a
      // b/". A number that failed to parse also ends here, since get() then returns no space.
      if (fields.get() != ' ' || !std::getline(fields, rest) || !Unescape(rest, root.Root)) return false;
      root.Whole = whole == 1;
      state.Roots.push_back(std::move(root));
    } else {
      continue;  // a later version's line
    }
    // Catches a malformed number such as "pid x". A value missing at the end of the line also sets
    // eof and passes, leaving the field at 0.
    if (fields.fail() && !fields.eof()) return false;
  }
  // A state without a usable pid is refused, as KeeperVouches could not tie it to a process.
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

// With CurrentFrom 7, generations 7 and 9 are vouched for and 6 is not. The first entry for root
// decides, and a root that is not listed is not vouched for.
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

std::string FormatKeeperAnswer(const TKeeperAnswer& answer) {
  std::ostringstream out;
  out << kAnswerHeader << "\nns " << answer.MountNamespace << "\n";
  for (const TKeeperWord& word : answer.Roots) {
    out << "root " << (word.Vouches ? 1 : 0) << ' ' << word.Generation << ' ' << word.WrittenUnixNs << ' '
        << Escape(word.Root) << "\n";
    // These lines carry no root of their own: the parser gives them to the latest "root" line, so
    // they must directly follow it.
    for (const std::string& folder : word.Folders) out << "folder " << Escape(folder) << "\n";
    for (const std::string& subtree : word.Subtrees) out << "subtree " << Escape(subtree) << "\n";
  }
  // Tells a complete answer from one cut off between two lines, which would otherwise look valid
  // but lack pending folders.
  out << "end\n";
  return out.str();
}

bool ParseKeeperAnswer(const std::string& text, TKeeperAnswer& answer) {
  answer = TKeeperAnswer{};
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kAnswerHeader) return false;
  bool ended = false;
  while (!ended && std::getline(in, line)) {
    // getline sets eof only when it ran out of text before a line feed, so even a final "end"
    // without one is refused.
    if (in.eof()) return false;  // a line without its line feed: cut short
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    std::string path;
    // Reads from where the numeric fields stopped and leaves the result in path, which the
    // branches below then move from.
    const auto restAsPath = [&] {
      std::string rest;
      return fields.get() == ' ' && std::getline(fields, rest) && Unescape(rest, path) && !path.empty();
    };
    if (key == "end") {
      ended = true;
    } else if (key == "ns") {
      if (!(fields >> answer.MountNamespace)) return false;
    } else if (key == "root") {
      TKeeperWord word;
      int vouches = 0;
      if (!(fields >> vouches >> word.Generation >> word.WrittenUnixNs) || !restAsPath()) return false;
      word.Vouches = vouches == 1;
      word.Root = std::move(path);
      answer.Roots.push_back(std::move(word));
    } else if (key == "folder" || key == "subtree") {
      // A folder needs a root before it to belong to; without this check back() would be called on
      // an empty vector.
      if (answer.Roots.empty() || !restAsPath()) return false;
      TKeeperWord& word = answer.Roots.back();
      (key == "folder" ? word.Folders : word.Subtrees).push_back(std::move(path));
    }  // else a later version's line
  }
  // False when the text ran out before "end"; answer may then be partly filled, and the caller
  // must discard it.
  return ended;
}

// Members are initialized in the order they are declared: FKeeper must stay declared before FFd,
// or its default of 0 would overwrite the pid that ConnectLocal stores through the pointer.
TKeeperQuestion::TKeeperQuestion()
    : FFd(ConnectLocal(KeeperSocketPath(), &FKeeper)), FAsked(std::chrono::steady_clock::now()) {}

// Closes the connection when Word was never called; Word sets FFd to -1 after its own close, so it
// is not closed twice.
TKeeperQuestion::~TKeeperQuestion() {
  if (FFd >= 0) close(FFd);
}

std::optional<TKeeperWord> TKeeperQuestion::Word(const std::string& root) {
  // The answer is received once, whether or not that succeeds. Patience counts from FAsked, not
  // from this call: an asker that spent 15 ms on other work waits at most 5 ms more here.
  if (FFd >= 0 && !FAnswered) {
    FAnswered = true;
    std::string text;
    // A stopped keeper (Ctrl+Z, a debugger) answers nothing: what it sent
    // before it stopped is taken, and nothing is waited for.
    const auto deadline = ProcessStopped(FKeeper) ? std::chrono::steady_clock::now() : FAsked + kPatience;
    // A failed parse can leave some roots behind, so the answer is reset; its MountNamespace of 0
    // then makes this and later calls return no word.
    if (!ReceiveUntilClosed(FFd, text, kAnswerLimit, deadline) || !ParseKeeperAnswer(text, FAnswer))
      FAnswer = TKeeperAnswer{};
    close(FFd);
    FFd = -1;
  }
  if (FAnswer.MountNamespace == 0 || FAnswer.MountNamespace != MountNamespace()) return std::nullopt;
  // Generation 0 stands for no index file, so there is nothing the pending folders could be
  // relative to.
  for (const TKeeperWord& word : FAnswer.Roots)
    if (word.Root == root && word.Vouches && word.Generation != 0) return word;
  return std::nullopt;
}

}  // namespace trawler
