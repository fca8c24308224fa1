#include "platform/gui/FolderTreeView.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QStyle>
#include <algorithm>
#include <set>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/gui/Accessibility.h"
#include "platform/gui/ActiveHighlight.h"

namespace trawler {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLoadedRole = Qt::UserRole + 1;

struct TFolder {
  std::string Name;
  QString Text;
  bool HasSubfolders = false;
};

// True when dir holds at least one folder; stops at the first one.
bool ScanForSubfolder(int dirFd) {
  int fd = ::dup(dirFd);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool found = false;
  while (!found) {
    dirent* entry = ::readdir(dir);
    if (!entry) break;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (entry->d_type == DT_DIR) {
      found = true;
    } else if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      found = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
  }
  ::closedir(dir);
  return found;
}

// A directory's link count is 2 plus its subfolders on the file systems that
// keep it that way; below 2 it says nothing and the folder is scanned.
bool HasSubfolders(int parentFd, const char* name, const struct stat& st) {
  if (st.st_nlink > 2) return true;
  if (st.st_nlink == 2) return false;
  int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool found = ScanForSubfolder(fd);
  ::close(fd);
  return found;
}

std::vector<TFolder> ListFolders(const std::string& path) {
  std::vector<TFolder> folders;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return folders;
  const CodePage codePage = CodePage::FromLocale();
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    folders.push_back({name, codePage.ToQString(name), HasSubfolders(::dirfd(dir), name, st)});
  }
  ::closedir(dir);
  std::sort(folders.begin(), folders.end(), [](const TFolder& a, const TFolder& b) {
    int byText = a.Text.compare(b.Text, Qt::CaseInsensitive);
    return byText != 0 ? byText < 0 : a.Name < b.Name;
  });
  return folders;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathHasSubfolders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return HasSubfolders(AT_FDCWD, path.c_str(), st);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Mount points escape blanks, tabs, new lines and backslashes as \ooo.
std::string UnescapeMountPoint(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7' &&
        s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

QIcon FolderIcon() { return QIcon::fromTheme("folder", QApplication::style()->standardIcon(QStyle::SP_DirIcon)); }

}  // namespace

std::vector<std::string> TFolderTreeView::MountedVolumes(const std::string& mountTable) {
  static const char* const kNetworkTypes[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p"};
  static const char* const kImageTypes[] = {"squashfs", "erofs"};
  std::vector<std::string> volumes;
  std::istringstream lines(mountTable);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string source, point, type;
    if (!(fields >> source >> point >> type)) continue;
    bool network = std::find(std::begin(kNetworkTypes), std::end(kNetworkTypes), type) != std::end(kNetworkTypes);
    bool image = std::find(std::begin(kImageTypes), std::end(kImageTypes), type) != std::end(kImageTypes);
    bool device = source.rfind("/dev/", 0) == 0 && type != "devtmpfs" && !image;
    if (!device && !network) continue;
    point = UnescapeMountPoint(point);
    if (point == "/" || std::find(volumes.begin(), volumes.end(), point) != volumes.end()) continue;
    volumes.push_back(point);
  }
  return volumes;
}

TFolderTreeView::TFolderTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // Read out by assistive technology: the tree, and its one column.
  setAccessibleName(QString::fromUtf8("フォルダ"));
  setHeaderLabel(accessibleName());
  setUniformRowHeights(true);
  setRootIsDecorated(false);
  setIndentation(19);
  setDragEnabled(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The chosen folder stays marked while the focus is in the settings panel.
  KeepHighlightWhenInactive(*this);

  auto* top = new QTreeWidgetItem(this, QStringList(QString::fromUtf8("コンピュータ")));
  top->setIcon(0, QIcon::fromTheme("computer", QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)));
  top->setData(0, kLoadedRole, true);

  AddFolder(top, "/", "/")
      ->setIcon(0, QIcon::fromTheme("drive-harddisk", QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)));
  std::string home = CodePage::FromLocale().FromQString(QDir::homePath());
  if (home != "/" && IsDirectory(home)) {
    AddFolder(top, home, CodePage::FromLocale().ToQString(home))
        ->setIcon(0, QIcon::fromTheme("user-home", QApplication::style()->standardIcon(QStyle::SP_DirHomeIcon)));
  }
  std::ifstream mounts("/proc/self/mounts");
  std::stringstream table;
  table << mounts.rdbuf();
  for (const std::string& volume : MountedVolumes(table.str())) {
    if (volume == home || !IsDirectory(volume)) continue;
    AddFolder(top, volume, CodePage::FromLocale().ToQString(volume))
        ->setIcon(0, QIcon::fromTheme("drive-harddisk", QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)));
  }
  top->setExpanded(true);

  connect(this, &QTreeWidget::itemExpanded, this, &TFolderTreeView::ItemExpanded);
  connect(this, &QTreeWidget::itemCollapsed, this, &TFolderTreeView::ItemCollapsed);
  connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, &TFolderTreeView::DirectoryChanged);
  FRefreshTimer.setSingleShot(true);
  FRefreshTimer.setInterval(200);
  connect(&FRefreshTimer, &QTimer::timeout, this, &TFolderTreeView::RefreshChanged);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { CurrentChanged(current); });
  for (int i = 0; i < top->childCount(); ++i) Watch(top->child(i));
}

QTreeWidgetItem* TFolderTreeView::AddFolder(QTreeWidgetItem* parent, const std::string& path, const QString& text) {
  auto* item = new QTreeWidgetItem(parent, QStringList(text));
  item->setData(0, kPathRole, QByteArray::fromStdString(path));
  item->setData(0, kLoadedRole, false);
  item->setIcon(0, FolderIcon());
  item->setChildIndicatorPolicy(PathHasSubfolders(path) ? QTreeWidgetItem::ShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicator);
  return item;
}

void TFolderTreeView::LoadChildren(QTreeWidgetItem* item) {
  if (!item || item->data(0, kLoadedRole).toBool()) return;
  RefreshChildren(item);
}

// The children are brought in line with the folder as it is now, in place:
// folders that went are taken out, new ones inserted at their sorted place,
// and the others stay as they are (expanded, selected, with their own
// children), so neither the selection nor the view moves.
void TFolderTreeView::RefreshChildren(QTreeWidgetItem* item) {
  const QByteArray pathBytes = item->data(0, kPathRole).toByteArray();
  if (pathBytes.isEmpty()) return;  // the top node holds no folder
  item->setData(0, kLoadedRole, true);
  const std::string path = pathBytes.toStdString();
  const std::vector<TFolder> folders = ListFolders(path);
  std::set<std::string> present;
  for (const TFolder& folder : folders) present.insert(JoinPath(path, folder.Name));
  auto childPath = [&](int index) { return item->child(index)->data(0, kPathRole).toByteArray().toStdString(); };

  const QIcon icon = FolderIcon();
  int index = 0;
  for (const TFolder& folder : folders) {
    const std::string folderPath = JoinPath(path, folder.Name);
    const auto indicator = folder.HasSubfolders ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator;
    // Children that went are dropped; one that is still there but sorts
    // later means this folder is new.
    while (index < item->childCount() && childPath(index) != folderPath && !present.count(childPath(index)))
      RemoveChild(item, index);
    if (index < item->childCount() && childPath(index) == folderPath) {
      QTreeWidgetItem* child = item->child(index);
      if (!child->data(0, kLoadedRole).toBool()) child->setChildIndicatorPolicy(indicator);
      ++index;
      continue;
    }
    auto* child = new QTreeWidgetItem(QStringList(folder.Text));
    child->setData(0, kPathRole, QByteArray::fromStdString(folderPath));
    child->setData(0, kLoadedRole, false);
    child->setIcon(0, icon);
    child->setChildIndicatorPolicy(indicator);
    item->insertChild(index++, child);
    if (item->isExpanded()) Watch(child);
  }
  while (index < item->childCount()) RemoveChild(item, index);
  item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TFolderTreeView::RemoveChild(QTreeWidgetItem* item, int index) {
  QTreeWidgetItem* child = item->child(index);
  // A chosen folder that went hands the choice to its parent.
  for (QTreeWidgetItem* node = currentItem(); node; node = node->parent()) {
    if (node == child) {
      setCurrentItem(item);
      break;
    }
  }
  std::vector<QTreeWidgetItem*> stack{child};
  while (!stack.empty()) {
    QTreeWidgetItem* node = stack.back();
    stack.pop_back();
    Unwatch(node);
    for (int i = 0; i < node->childCount(); ++i) stack.push_back(node->child(i));
  }
  delete item->takeChild(index);
}

// An expanded folder is watched while it stays expanded, so that folders
// made or removed in it show at once; where the watcher cannot take one more
// (its limits are the system's), the folder is re-read on each expand only.
// A path that does not decode and encode back to its own bytes cannot be
// handed to the watcher.
void TFolderTreeView::Watch(QTreeWidgetItem* item) {
  const QByteArray path = item->data(0, kPathRole).toByteArray();
  if (path.isEmpty()) return;
  const QString name = QFile::decodeName(path);
  if (QFile::encodeName(name) != path || FWatched.count(name)) return;
  if (FWatcher.addPath(name)) FWatched[name] = item;
}

void TFolderTreeView::Unwatch(QTreeWidgetItem* item) {
  const auto it = FWatched.find(QFile::decodeName(item->data(0, kPathRole).toByteArray()));
  if (it == FWatched.end() || it->second != item) return;
  FWatcher.removePath(it->first);
  FWatched.erase(it);
}

bool TFolderTreeView::WatchWanted(const QTreeWidgetItem* item) {
  return item->isExpanded() || (item->parent() && item->parent()->isExpanded());
}

void TFolderTreeView::DirectoryChanged(const QString& path) {
  // Changes come in bursts, and a busy folder (/tmp) never stops changing:
  // the changed folders are read at most once a refresh interval.
  FChanged.insert(path);
  if (!FRefreshTimer.isActive()) FRefreshTimer.start();
}

void TFolderTreeView::RefreshChanged() {
  const std::set<QString> changed = std::move(FChanged);
  FChanged.clear();
  for (const QString& path : changed) {
    const auto it = FWatched.find(path);
    if (it == FWatched.end()) continue;
    QTreeWidgetItem* item = it->second;
    const std::string folder = item->data(0, kPathRole).toByteArray().toStdString();
    if (!IsDirectory(folder)) continue;  // its parent drops it
    // A collapsed folder's list waits for its next expand, which reads it
    // again anyway; only its expand mark follows the folder now.
    if (item->isExpanded())
      RefreshChildren(item);
    else
      item->setChildIndicatorPolicy(PathHasSubfolders(folder) ? QTreeWidgetItem::ShowIndicator
                                                              : QTreeWidgetItem::DontShowIndicator);
  }
}

void TFolderTreeView::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  // After the toolkit has told of the tree itself taking the focus.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!hasFocus()) return;
        if (QAccessibleInterface* node = AccessibleItem(*this, currentIndex())) {
          QAccessibleEvent focus(node, QAccessible::Focus);
          SendAccessibilityEvent(focus);
        }
      },
      Qt::QueuedConnection);
}

// A node is watched while it is expanded or shown under an expanded parent:
// a folder made in a collapsed child gives that child its expand mark at once.
void TFolderTreeView::ItemExpanded(QTreeWidgetItem* item) {
  if (hasFocus()) Announce(window(), item->text(0) + QString::fromUtf8(" 展開"));
  RefreshChildren(item);
  Watch(item);
  for (int i = 0; i < item->childCount(); ++i) Watch(item->child(i));
}

void TFolderTreeView::ItemCollapsed(QTreeWidgetItem* item) {
  if (hasFocus()) Announce(window(), item->text(0) + QString::fromUtf8(" 折りたたみ"));
  if (!WatchWanted(item)) Unwatch(item);
  for (int i = 0; i < item->childCount(); ++i) {
    if (!WatchWanted(item->child(i))) Unwatch(item->child(i));
  }
  // A chosen folder that the collapse hides hands the choice to the folder
  // collapsed, so that what is chosen is what the tree shows as chosen.
  for (QTreeWidgetItem* node = currentItem(); node; node = node->parent()) {
    if (node->parent() == item) {
      setCurrentItem(item);
      break;
    }
  }
}

void TFolderTreeView::CurrentChanged(QTreeWidgetItem* current) { emit OnChange(FolderName(current)); }

std::string TFolderTreeView::FolderName(const QTreeWidgetItem* item) const {
  if (!item) return std::string();
  std::string path = item->data(0, kPathRole).toByteArray().toStdString();
  return !path.empty() && IsDirectory(path) ? path : std::string();
}

int TFolderTreeView::SelectedAbsoluteIndex() const {
  const QTreeWidgetItem* target = currentItem();
  if (!target) return -1;
  int index = 0;
  // Pre-order walk over every node present, collapsed or not.
  std::vector<const QTreeWidgetItem*> stack;
  for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.push_back(topLevelItem(i));
  while (!stack.empty()) {
    const QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    if (item == target) return index;
    ++index;
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  return -1;
}

bool TFolderTreeView::SelectPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  QTreeWidgetItem* node = TopNode()->child(0);  // "/"
  std::string prefix = "/";
  size_t start = 1;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash == std::string::npos ? path.size() : slash + 1;
    if (name.empty()) continue;
    prefix = JoinPath(prefix, name);
    LoadChildren(node);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount() && !next; ++i) {
      if (node->child(i)->data(0, kPathRole).toByteArray().toStdString() == prefix) next = node->child(i);
    }
    if (!next) return false;
    node->setExpanded(true);
    node = next;
  }
  setCurrentItem(node);
  scrollToItem(node);
  return true;
}

}  // namespace trawler
