#pragma once

#include <cstdint>
#include <string>

namespace trawler {

// Flags of the shell's file information query.
enum : uint32_t {
  SHGFI_SMALLICON = 0x1,
  SHGFI_SHELLICONSIZE = 0x4,
  SHGFI_USEFILEATTRIBUTES = 0x10,
  SHGFI_ICON = 0x100,
  SHGFI_TYPENAME = 0x400,
  SHGFI_SYSICONINDEX = 0x4000,
};

// What a query answers. An icon is named, not loaded: a freedesktop icon
// name (with fallbacks) or the path of an image file that is its own icon
// (.ico, .cur). The image list turns it into pixels.
struct SHFILEINFO {
  std::string IconName;          // empty: no icon
  std::string FallbackIconName;  // the MIME type's generic icon name
  std::string IconFile;          // an image file to use as the icon, when set
  std::string TypeName;          // localized type name in the process code page, at most 80 bytes
  bool HasIcon() const { return !IconName.empty() || !IconFile.empty(); }
};

class IShellInfo {
 public:
  virtual ~IShellInfo() = default;
  // path: a file or folder; with SHGFI_USEFILEATTRIBUTES a name pattern such
  // as "*.txt" answered from the name alone. `info` starts cleared.
  virtual void GetFileInfo(const std::string& path, uint32_t attributes, uint32_t flags, SHFILEINFO& info) = 0;
};

// QMimeDatabase-backed answers. Name-only queries match the extension; a
// query on an existing file may read its first bytes, and an .ico or .cur
// file is its own icon. A folder answers "folder" ("inode-directory"), an
// unregistered type "unknown" ("application-octet-stream").
IShellInfo& DefaultShellInfo();

// An indexed list of 16 x 16 icons.
class IImageList {
 public:
  virtual ~IImageList() = default;
  // Stores a copy of the icon; the new index, or -1 when nothing was stored.
  virtual int AddIcon(const SHFILEINFO& icon) = 0;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  virtual void SetAllocBy(int /*images*/) {}
};

}  // namespace trawler
