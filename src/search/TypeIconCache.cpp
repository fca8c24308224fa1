#include "search/TypeIconCache.h"

#include <QString>

#include "platform/AsciiText.h"

namespace trawler {

namespace {

// A name no program registers, answered with the unknown-type icon.
constexpr const char* kUnknownName = "abc.defg0123";

}  // namespace

std::string ExtensionKey(std::string_view path, const CodePage& codePage) {
  // Neither "/" nor "." is ever the second byte of a double-byte character,
  // so a plain byte search finds them in either code page.
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string();
  return codePage.UpperAscii(path.substr(dot));
}

bool IsPerFileKey(std::string_view key) {
  return key == ".LNK" || key == ".EXE" || key == ".ICO" || key == ".CUR" || key == ".ANI";
}

TTypeIconCache::TTypeIconCache(IShellInfo& shell, IImageList& images, std::string programFolder, CodePage codePage)
    : FShell(shell), FImages(images), FProgramFolder(std::move(programFolder)), FCodePage(codePage) {}

int TTypeIconCache::AddImage(const SHFILEINFO& info) {
  int image = FImages.AddIcon(info);
  if (image < 0) image = FImages.AddIcon(FUnknownAnswer);
  return image;
}

void TTypeIconCache::Append(const std::string& key, const std::string& typeName, int image) {
  FIconKeys.push_back(key);
  FTypeNames.push_back(typeName);
  FImageOf.push_back(image);
}

std::string TTypeIconCache::MapKey(const std::string& key) const {
  // The keys are already upper-cased in the ASCII range; letters beyond it
  // still match their other case, as a locale's case-insensitive comparison
  // would have them.
  if (IsAscii(key)) return key;
  return FCodePage.FromQString(FCodePage.ToQString(key).toCaseFolded());
}

void TTypeIconCache::SeedIconCache() {
  FIconKeys.clear();
  FTypeNames.clear();
  FImageOf.clear();
  FKeyIndex.clear();
  FImages.Clear();

  const SHFILEINFO folder = FShell.TypeOfFile(FProgramFolder);
  FUnknownAnswer = FShell.TypeOfName(kUnknownName);

  // Each fixed image stands in for the other when the list refuses it, so
  // that images 0 and 1 exist whenever the list can store anything.
  int folderImage = FImages.AddIcon(folder);
  if (folderImage < 0) folderImage = FImages.AddIcon(FUnknownAnswer);
  int unknownImage = FImages.AddIcon(FUnknownAnswer);
  if (unknownImage < 0) unknownImage = FImages.AddIcon(folder);

  Append(kFolderKey, kFolderKey, folderImage);
  Append(kNoExtensionKey, kNoExtensionKey, unknownImage);
}

void TTypeIconCache::LookupFileType(const std::string& FullPath, int& ImageIndex, std::string& TypeName) {
  const std::string key = ExtensionKey(FullPath, FCodePage);
  if (key.empty()) {
    ImageIndex = 1;
    TypeName.clear();
    return;
  }
  const bool perFile = IsPerFileKey(key);
  const std::string mapKey = MapKey(key);
  auto found = FKeyIndex.find(mapKey);
  if (found == FKeyIndex.end()) {
    const SHFILEINFO info = perFile ? FShell.TypeOfFile(FullPath) : FShell.TypeOfName("*" + key);
    ImageIndex = AddImage(info);
    TypeName = info.TypeName;
    FKeyIndex.emplace(mapKey, static_cast<int>(FIconKeys.size()));
    Append(key, TypeName, ImageIndex);
    return;
  }

  const int keyIndex = found->second;
  TypeName = FTypeNames[keyIndex];
  if (!perFile) {
    ImageIndex = FImageOf[keyIndex];
    return;
  }
  ImageIndex = AddImage(FShell.TypeOfFile(FullPath));
  Append(kDummyKey, kDummyKey, ImageIndex);
  if (TypeName.empty()) {
    // The cached entry keeps its empty name, so every further file of this
    // type asks again.
    TypeName = FShell.TypeOfName("*" + key).TypeName;
  }
}

}  // namespace trawler
