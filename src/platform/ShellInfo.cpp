#include "platform/ShellInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include "platform/CodePage.h"
#include "platform/FileOps.h"

namespace trawler {

namespace {

constexpr size_t kTypeNameBytes = 80;
// Enough of a file's start for the content rules of the MIME database.
constexpr size_t kSniffBytes = 4096;

bool HasSuffix(std::string_view path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = path[path.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

class TMimeShellInfo : public IShellInfo {
 public:
  TMimeShellInfo() : FCodePage(CodePage::FromLocale()) {}

  SHFILEINFO TypeOfName(const std::string& name) override { return Answer(NameType(name)); }

  SHFILEINFO TypeOfFile(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      SHFILEINFO info;
      info.IconName = "folder";
      info.FallbackIconName = "inode-directory";
      SetTypeName(FDatabase.mimeTypeForName("inode/directory").comment(), info);
      return info;
    }
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Answer(NameType(path));
    SHFILEINFO info = Answer(FileType(path));
    // An icon or cursor file is its own picture.
    if (HasSuffix(path, ".ico") || HasSuffix(path, ".cur")) info.IconFile = path;
    return info;
  }

 private:
  // Extensions name a type whatever their case (the cache asks with the
  // upper-cased key, *.TXT): the database's globs are mostly lower case and a
  // few are case-sensitive (*.C is C++, *.c is C), so the lower-cased name is
  // asked first and the name as given only when that finds nothing.
  QMimeType NameType(const std::string& path) {
    const QString name = FCodePage.ToQString(BaseName(path));
    const QMimeType lower = FDatabase.mimeTypeForFile(name.toLower(), QMimeDatabase::MatchExtension);
    if (lower.isValid() && !lower.isDefault()) return lower;
    return FDatabase.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  }

  // Reads the file's first bytes through its own path bytes, so that a name
  // that does not decode is still read, and without changing its access
  // time; a file that cannot be read so is answered from its name.
  QMimeType FileType(const std::string& path) {
    const std::optional<std::string> start = ReadFileStartKeepingAccessTime(path, kSniffBytes);
    if (!start) return NameType(path);
    const QByteArray data(start->data(), static_cast<qsizetype>(start->size()));
    return FDatabase.mimeTypeForFileNameAndData(FCodePage.ToQString(BaseName(path)), data);
  }

  SHFILEINFO Answer(const QMimeType& type) {
    SHFILEINFO info;
    if (!type.isValid() || type.isDefault()) {
      info.IconName = "unknown";
      info.FallbackIconName = "application-octet-stream";
    } else {
      info.IconName = type.iconName().toStdString();
      info.FallbackIconName = type.genericIconName().toStdString();
    }
    SetTypeName(type.comment(), info);
    return info;
  }

  void SetTypeName(const QString& comment, SHFILEINFO& info) {
    std::string name = FCodePage.FromQString(comment);
    if (name.size() > kTypeNameBytes) {
      size_t end = 0;
      while (end < name.size()) {
        const size_t next = end + FCodePage.CharLength(name, end);
        if (next > kTypeNameBytes) break;
        end = next;
      }
      name.resize(end);
    }
    info.TypeName = std::move(name);
  }

  QMimeDatabase FDatabase;
  CodePage FCodePage;
};

}  // namespace

IShellInfo& DefaultShellInfo() {
  static TMimeShellInfo shell;
  return shell;
}

}  // namespace trawler
