#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/CodePage.h"
#include "platform/FileSystems.h"
#include "platform/FindFile.h"
#include "search/ContentMatch.h"
#include "search/DocumentContent.h"
#include "search/FolderExclude.h"

namespace trawler {

// The content test of one run on a file entry that has passed every other
// test: reads the file and looks for the query's text; a document (by its
// name) is read for its text. Links have no content of their own and
// devices, FIFOs and sockets are never opened. Safe on several threads at
// once; Cancel() ends every check under way at its next piece.
class TContentTest {
 public:
  // textCache: where documents' text is kept between searches; may be null.
  TContentTest(const std::string& text, const CodePage& codePage, TTextCacheOnDemand* textCache = nullptr)
      : FMatcher(text, codePage), FDocuments(textCache) {}

  bool Active() const { return !FMatcher.IsEmpty(); }
  // rec: a file entry of directory (ending with "/") with its metadata.
  // betweenPieces runs after every piece read (the message pump of a walk on
  // the window's thread). Unreadable leaves the errno in error.
  // cold (when set) hears of a file not in the page cache.
  TContentResult Check(const std::string& directory, const TSearchRec& rec, int& error,
                       const std::function<void()>& betweenPieces = {}, const IColdFile* cold = nullptr) const;

  void Cancel() { FCancel.store(true); }
  bool Cancelled() const { return FCancel.load(); }
  const std::atomic<bool>& CancelFlag() const { return FCancel; }

 private:
  TContentMatcher FMatcher;
  TDocumentContent FDocuments;
  std::atomic<bool> FCancel{false};
};

// Which folders a walk enters: not those left out by name, not a pseudo file
// system (unless the root is in one), and with one file system only the
// root's own. Safe on several threads at once.
class TFolderGate {
 public:
  // root ends with "/"; exclude must outlive the gate.
  TFolderGate(const std::string& root, bool oneFileSystem, const TFolderExcludeTest& exclude)
      : FBounds(root, oneFileSystem), FExclude(exclude) {}
  // path: the folder's full path ending with "/"; name: its own name.
  bool MayEnter(const std::string& path, const std::string& name) const {
    return !FExclude.Excludes(name) && FBounds.MayEnter(path);
  }

 private:
  TFileSystemBounds FBounds;
  const TFolderExcludeTest& FExclude;
};

}  // namespace trawler
