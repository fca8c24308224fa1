#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace trawler {

class TFolderTreeView;

// A small modal window that asks for one folder in the program's folder
// tree: OK takes the folder chosen there, Cancel and Esc take none. The top
// node is no folder, so OK waits until a folder is chosen.
class TFolderChooser : public QDialog {
  Q_OBJECT

 public:
  TFolderChooser(QWidget* owner, const QString& caption, const QString& prompt);

  // Opens the tree down to start and chooses it; nothing when start names no
  // folder the tree can reach.
  void Start(const std::string& start);
  // The absolute path of the folder chosen (no trailing "/" but for "/");
  // empty while none is.
  std::string Folder() const;

  QLabel* lblPrompt;
  TFolderTreeView* Tree1;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  void Tree1Change();
};

// Shows a chooser and returns the folder taken; empty when the user took none.
std::string ChooseFolderIn(QWidget* owner, const QString& caption, const QString& prompt, const std::string& start);

}  // namespace trawler
