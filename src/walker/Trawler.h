#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/FindFile.h"

namespace trawler {

// Walks a directory tree depth-first and hands every entry the enumeration
// returns to OnFileFound, with a stop flag; raises OnStop once the walk of
// Root has finished. Knows nothing about filtering.
class TTrawler {
 public:
  // SearchRec is the walker's own record for the entry: the handler may read
  // it (and Complete() it) during the call; setting Stop ends the walk.
  using TFileFoundEvent =
      std::function<void(TTrawler& Sender, const std::string& Directory, TSearchRec& SearchRec, bool& Stop)>;
  using TNotifyEvent = std::function<void(TTrawler& Sender)>;

  explicit TTrawler(IDirEnumerator& enumerator = DefaultDirEnumerator());
  ~TTrawler();

  int32_t FileAttr() const { return FFileAttr; }
  void SetFileAttr(int32_t value) { FFileAttr = value; }
  // Must end with "/".
  const std::string& Root() const { return FRoot; }
  void SetRoot(const std::string& value) { FRoot = value; }
  bool SubFolders() const { return FSubFolders; }
  void SetSubFolders(bool value) { FSubFolders = value; }
  bool ProcessMessages() const { return FProcessMessages; }
  void SetProcessMessages(bool value) { FProcessMessages = value; }
  // Stored only; the walk never reads it.
  const std::string& FileFilter() const { return FFileFilter; }
  void SetFileFilter(const std::string& value) { FFileFilter = value; }

  TFileFoundEvent OnFileFound;
  TNotifyEvent OnStop;
  // The message pump run after every entry while ProcessMessages is true.
  std::function<void()> MessagePump;

  void Execute();
  void StopSearch() { FStopped = true; }

 private:
  void SearchDir(const std::string& Directory);

  IDirEnumerator& FEnumerator;
  int32_t FFileAttr = 63;
  std::string FRoot = "/";
  bool FSubFolders = true;
  bool FProcessMessages = true;
  std::string FFileFilter = "*.*";
  bool FStopped = false;
};

}  // namespace trawler
