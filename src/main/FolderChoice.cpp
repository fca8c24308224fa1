// The folder chosen from outside the tree: the command line's FOLDER and a
// folder dropped on the window.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "Version.h"
#include "main/Main.h"
#include "platform/FileOps.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileManager.h"
#include "platform/gui/FolderTreeView.h"

namespace trawler {

namespace {

// The first local folder of a drag's URI list, its bytes as they were sent.
std::string DroppedFolder(const QMimeData* data) {
  if (!data || !data->hasFormat(QStringLiteral("text/uri-list"))) return std::string();
  for (const std::string& path : PathsOfUriList(data->data(QStringLiteral("text/uri-list")).toStdString())) {
    const std::string folder = RealFolderPath(path);
    if (!folder.empty()) return folder;
  }
  return std::string();
}

}  // namespace

bool TTWMain::ChooseFolder(const std::string& path) {
  const std::string folder = RealFolderPath(path);
  const TDialogStyle error{TDialogButtons::Ok, TDialogIcon::Error};
  if (folder.empty()) {
    Dialogs().MessageBox(this, FCodePage.ToQString(path) + QStringLiteral(" というフォルダはありません。"),
                         QString::fromUtf8(kProductName), error);
    return false;
  }
  if (!Tree1->SelectPath(folder)) {
    Dialogs().MessageBox(this, FCodePage.ToQString(folder) + QStringLiteral(" をフォルダツリーで選べません。"),
                         QString::fromUtf8(kProductName), error);
    return false;
  }
  // Chosen and opened: its folders show below it, and it stands in the
  // middle of the tree with its parents above it.
  Tree1->currentItem()->setExpanded(true);
  Tree1->scrollToItem(Tree1->currentItem(), QAbstractItemView::PositionAtCenter);
  Tree1->setFocus(Qt::OtherFocusReason);
  return true;
}

void TTWMain::AcceptFolderDrops() {
  setAcceptDrops(true);
  // A control that takes drops of its own (the filter box takes text) would
  // keep a folder from reaching the window.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void TTWMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFolder(event->mimeData()).empty()) event->acceptProposedAction();
}

void TTWMain::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFolder(event->mimeData()).empty()) event->acceptProposedAction();
}

void TTWMain::dropEvent(QDropEvent* event) {
  const std::string folder = DroppedFolder(event->mimeData());
  if (folder.empty()) return;
  event->acceptProposedAction();
  activateWindow();
  ChooseFolder(folder);
}

bool TTWMain::FilterFolderDrop(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (DroppedFolder(drop->mimeData()).empty()) break;
      if (event->type() == QEvent::Drop) {
        dropEvent(drop);
      } else {
        drop->acceptProposedAction();
      }
      return true;
    }
    default:
      break;
  }
  return false;
}

}  // namespace trawler
