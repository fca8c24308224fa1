#pragma once

#include <QFileSystemWatcher>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace trawler {

// The folder tree: a top node for the computer ("コンピュータ"), below it "/",
// the home folder and the mounted volumes, each with its folders (hidden ones
// included, symbolic links left out) read one level at a time whenever a
// node is expanded, sorted by name; while a node stays expanded its folder
// is watched and its children follow the folder's changes, the selection
// staying where it was. A node shows an expand mark without its
// folders being listed: the directory's link count answers where the file
// system keeps it, a scan that stops at the first folder otherwise.
class TFolderTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TFolderTreeView(QWidget* parent = nullptr);

  // The absolute path of a folder node (a path byte string, "/" for the
  // root, no trailing "/" otherwise); empty for the top node or any node
  // that is not a folder.
  std::string FolderName(const QTreeWidgetItem* item) const;
  std::string SelectedFolderName() const { return FolderName(currentItem()); }
  // Position of the selected node among all nodes present in the tree, in
  // tree order (parents before children, collapsed ones counted); 0 for the
  // top node, -1 when nothing is selected.
  int SelectedAbsoluteIndex() const;
  QTreeWidgetItem* TopNode() const { return topLevelItem(0); }

  // Expands the folders from "/" down to path and selects its node; false
  // (selection unchanged) when a step is not there.
  bool SelectPath(const std::string& path);
  // The volumes shown below the top node besides "/" and the home folder:
  // mount points of real file systems from a mount table in the format of
  // /proc/self/mounts.
  static std::vector<std::string> MountedVolumes(const std::string& mountTable);

 signals:
  // After the selected node has changed.
  void OnChange(const std::string& folderName);

 protected:
  // Entering the tree reads its current node, as moving within it does.
  void focusInEvent(QFocusEvent* event) override;

 private:
  QTreeWidgetItem* AddFolder(QTreeWidgetItem* parent, const std::string& path, const QString& text);
  void LoadChildren(QTreeWidgetItem* item);
  void RefreshChildren(QTreeWidgetItem* item);
  void RemoveChild(QTreeWidgetItem* item, int index);
  void Watch(QTreeWidgetItem* item);
  void Unwatch(QTreeWidgetItem* item);
  static bool WatchWanted(const QTreeWidgetItem* item);
  void DirectoryChanged(const QString& path);
  void RefreshChanged();
  void ItemExpanded(QTreeWidgetItem* item);
  void ItemCollapsed(QTreeWidgetItem* item);
  void CurrentChanged(QTreeWidgetItem* current);

  QFileSystemWatcher FWatcher;
  // The folders being watched: the expanded ones and their children.
  std::map<QString, QTreeWidgetItem*> FWatched;
  std::set<QString> FChanged;  // watched folders changed since the last refresh
  QTimer FRefreshTimer;
};

}  // namespace trawler
