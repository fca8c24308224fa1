#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/FindFile.h"
#include "walker/DefaultEnumerator.h"
#include "walker/WalkPlan.h"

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
  // A folder that could not be opened or read (Path ends with "/"), or an
  // entry whose metadata could not be read; Error is the errno. The walk goes on.
  using TWalkErrorEvent = std::function<void(TTrawler& Sender, const std::string& Path, int Error)>;
  // Whether the walk enters the subdirectory at Path (ending with "/") named
  // Name; asked when its parent lists it, before the entry event.
  using TEnterFolderEvent = std::function<bool(const std::string& Path, const std::string& Name)>;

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

  // Run on the enumeration's workers for each entry they list ahead of the
  // walk (see IEntryCheck); null: none. Must outlive Execute.
  const IEntryCheck* EntryCheck() const { return FEntryCheck; }
  void SetEntryCheck(const IEntryCheck* value) { FEntryCheck = value; }

  TFileFoundEvent OnFileFound;
  // Raised after the enumeration has ended the walk, so no worker still runs
  // the entry check or the enter test: the handler may free what they use.
  TNotifyEvent OnStop;
  // Raised for every failure the walk met, in walk order; unassigned: the
  // walk skips them silently.
  TWalkErrorEvent OnWalkError;
  // Unassigned: every subdirectory is entered.
  TEnterFolderEvent OnEnterFolder;
  // The message pump run after every entry while ProcessMessages is true.
  std::function<void()> MessagePump;

  void Execute();
  void StopSearch() { FStopped = true; }

  // Folders the last walk could not open or read.
  int64_t UnreadableFolders() const { return FUnreadableFolders; }
  // Every failure of the last walk: those folders and the entries whose
  // metadata could not be read.
  int64_t WalkErrors() const { return FWalkErrors; }

 private:
  // top: the level of the walk's root, started by Execute.
  void SearchDir(const std::string& Directory, TDirRef parent, bool top = false);
  // Steps 1 to 4 of a level: reports the entries of Directory and collects its
  // subdirectories; returns the open directory they are opened from.
  TDirRef ListDir(const std::string& Directory, TDirRef parent, std::vector<std::string>& subDirs, bool& Stop);
  void WalkError(const std::string& path, int error, bool folder);

  IDirEnumerator& FEnumerator;
  int32_t FFileAttr = kAllAttrMask;
  std::string FRoot = "/";
  bool FSubFolders = true;
  bool FProcessMessages = true;
  std::string FFileFilter = "*.*";
  bool FStopped = false;
  const IEntryCheck* FEntryCheck = nullptr;
  int64_t FUnreadableFolders = 0;
  int64_t FWalkErrors = 0;
};

}  // namespace trawler
