#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/CodePage.h"
#include "platform/ShellInfo.h"

namespace trawler {

// The type name and small image of every file row of one run, keyed by the
// ASCII-upper-cased extension: one shell query per extension, except for the
// per-file types (.LNK .EXE .ICO .CUR .ANI), whose every file gets an image of
// its own. Images 0 (folder) and 1 (unknown type) come from SeedIconCache.
//
// Invariant: IconKeys()[i] and TypeNames()[i] belong to image i of the image
// list. When the list refuses an icon, the run's unknown-type answer is added
// in its place, so the index stays aligned and the row shows the unknown-type
// picture; only a list that stores nothing at all leaves a key recorded with
// no image (its lookups answer -1).
class TTypeIconCache {
 public:
  // programFolder: the folder of the executable, no trailing "/" except for "/".
  TTypeIconCache(IShellInfo& shell, IImageList& images, std::string programFolder, CodePage codePage = CodePage());

  // Empties the lists and the image list, then adds the folder and
  // unknown-type images (0 and 1) with their marker keys.
  void SeedIconCache();

  // FullPath: the walked directory and a file name that has an extension.
  // ImageIndex: the image to show, -1 when the image list took nothing.
  void LookupFileType(const std::string& FullPath, int& ImageIndex, std::string& TypeName);

  const std::vector<std::string>& IconKeys() const { return FIconKeys; }
  const std::vector<std::string>& TypeNames() const { return FTypeNames; }

  static constexpr const char* kFolderKey = "#FOLDER";
  static constexpr const char* kNoExtensionKey = "#NULLEXT";
  static constexpr const char* kDummyKey = "#DUMMY";

 private:
  int AddImage(const SHFILEINFO& info);
  void Append(const std::string& key, const std::string& typeName, int image);
  std::string MapKey(const std::string& key) const;

  IShellInfo& FShell;
  IImageList& FImages;
  std::string FProgramFolder;
  CodePage FCodePage;
  std::vector<std::string> FIconKeys;
  std::vector<std::string> FTypeNames;
  std::vector<int> FImageOf;                       // image of each key; equals its index unless the list stores nothing
  std::unordered_map<std::string, int> FKeyIndex;  // extension keys only, never the markers
  SHFILEINFO FUnknownAnswer;                       // placeholder for an icon the list refuses
};

// The key of a path: from the last "." after the last "/", dot included,
// a-z upper-cased outside multi-byte characters; empty when there is no dot.
std::string ExtensionKey(std::string_view path, const CodePage& codePage = CodePage());
// .LNK .EXE .ICO .CUR .ANI, compared byte for byte.
bool IsPerFileKey(std::string_view key);

}  // namespace trawler
