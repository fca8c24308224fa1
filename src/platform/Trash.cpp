#include "platform/Trash.h"

#include <sys/stat.h>

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace trawler {

namespace {

// The device of the home trash, or of the first folder above it that exists.
bool HomeTrashDevice(dev_t& device) {
  std::string folder = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                         QStringLiteral("/Trash"))
                           .toStdString();
  while (!folder.empty()) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
      device = st.st_dev;
      return true;
    }
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) break;
    folder.resize(slash == 0 ? 1 : slash);
    if (folder == "/") {
      if (::stat("/", &st) != 0) return false;
      device = st.st_dev;
      return true;
    }
  }
  return false;
}

}  // namespace

TTrashResult MoveToTrash(const std::string& path, std::string& error) {
  error.clear();
  struct stat before;
  if (path.empty() || ::lstat(path.c_str(), &before) != 0) return TTrashResult::NotThere;
  if (S_ISDIR(before.st_mode)) return TTrashResult::IsFolder;
  // The toolkit takes paths as text. A name whose bytes do not come back
  // the same from that text would name some other file, or none.
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  if (QFile::encodeName(name).toStdString() != path) return TTrashResult::NameNotUsable;
  // A dangling link is there, but the toolkit looks through links for it.
  struct stat target;
  if (S_ISLNK(before.st_mode) && ::stat(path.c_str(), &target) != 0) {
    error = std::strerror(ENOENT);
    return TTrashResult::Failed;
  }

  QFile file(name);
  if (file.moveToTrash()) return TTrashResult::Moved;
  error = file.errorString().toStdString();

  struct stat after;
  if (::lstat(path.c_str(), &after) != 0) return TTrashResult::NotThere;
  // The toolkit tries the volume's own trash first and the home trash last;
  // a move that fails on another volume than the home trash's is a volume
  // without a trash it could use.
  dev_t home = 0;
  if (HomeTrashDevice(home) && home != after.st_dev) return TTrashResult::NoTrash;
  return TTrashResult::Failed;
}

}  // namespace trawler
