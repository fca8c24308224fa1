#pragma once

#include <string>

namespace trawler {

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

// The shell's file information: the type name and small icon of a file.
class IShellInfo {
 public:
  virtual ~IShellInfo() = default;
  // Of a name or pattern such as "*.txt", answered from its extension alone;
  // no file is touched.
  virtual SHFILEINFO TypeOfName(const std::string& name) = 0;
  // Of the file or folder at path; a path where nothing is (or nothing
  // regular) is answered from its name.
  virtual SHFILEINFO TypeOfFile(const std::string& path) = 0;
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
